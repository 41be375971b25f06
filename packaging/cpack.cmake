# Read by cpack before it packs. Every time in an archive is the one that
# the build was configured with, and a zip's local times are in UTC.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_KIVO_SOURCE_DATE_EPOCH})
set(ENV{TZ} UTC)
