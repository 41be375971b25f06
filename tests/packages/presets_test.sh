#!/bin/sh
# Usage: presets_test.sh
#
# CMakePresets.json is what cmake/presets writes from the tables, since a
# table edited without it leaves a processor with no preset. Each test
# preset, through the presets that it inherits, fails a run that selects
# no case (noTestsAction), so that a filter that lost its cases, or a
# build that registered none, never passes as a workflow. CI (.ci/run, as
# its --list shows) runs each workflow of the presets but those that they
# leave to a release, once each, the README's test command first. The
# faults-all workflow registers a case for each row of the table of faults
# (tests/faults/faults.tsv), and no other.
. "$(dirname "$0")/lib.sh"
python3 "$source/cmake/presets" --check || fail "CMakePresets.json is not what cmake/presets writes"
python3 - "$source/CMakePresets.json" >"$stage/lax" <<'PY' || fail "CMakePresets.json cannot be read"
import json, sys
tests = {preset["name"]: preset for preset in json.load(open(sys.argv[1]))["testPresets"]}
def action(preset):
    if "noTestsAction" in preset.get("execution", {}):
        return preset["execution"]["noTestsAction"]
    inherits = preset.get("inherits", [])
    for parent in [inherits] if isinstance(inherits, str) else inherits:
        found = action(tests[parent])
        if found:
            return found
    return None
for name, preset in tests.items():
    if not preset.get("hidden") and action(preset) != "error":
        print(name)
PY
[ ! -s "$stage/lax" ] || fail "these test presets pass a run that selects no case: $(cat "$stage/lax")"

# What CI runs.
bash "$source/.ci/run" --list >"$stage/ci" || fail ".ci/run --list fails"
python3 - "$source/CMakePresets.json" >"$stage/due" <<'PY' || fail "CMakePresets.json cannot be read"
import json, sys
presets = json.load(open(sys.argv[1]))
later = presets["vendor"]["kivosnd"]["beforeRelease"]
for preset in presets["workflowPresets"]:
    if preset["name"] not in later:
        print(preset["name"])
PY
[ "$(head -n 1 "$stage/ci")" = default ] || fail ".ci/run runs $(head -n 1 "$stage/ci") first, not the default workflow"
LC_ALL=C sort "$stage/ci" >"$stage/ci.sorted"
LC_ALL=C sort "$stage/due" >"$stage/due.sorted"
uniq -d "$stage/ci.sorted" >"$stage/twice"
[ ! -s "$stage/twice" ] || fail ".ci/run runs $(paste -sd' ' "$stage/twice") more than once"
LC_ALL=C comm -23 "$stage/due.sorted" "$stage/ci.sorted" >"$stage/never"
[ ! -s "$stage/never" ] || fail ".ci/run never runs $(paste -sd' ' "$stage/never"), a workflow of the presets"
LC_ALL=C comm -13 "$stage/due.sorted" "$stage/ci.sorted" >"$stage/unknown"
[ ! -s "$stage/unknown" ] || fail ".ci/run runs $(paste -sd' ' "$stage/unknown"), which the presets leave to a release"

# The cases of the table of faults, as faults-all configures them.
cmake -S "$source" -B "$stage/faults" -DKIVO_FAULTS=all -DBUILD_TESTING=ON >"$stage/faults.log" 2>&1 ||
  fail "configuring the table of faults fails: $(tail -n 20 "$stage/faults.log")"
(cd "$stage/faults" && ctest -N) | sed -n 's/^ *Test *#[0-9]*: \(fault\.\)/\1/p' | LC_ALL=C sort >"$stage/registered"
cmake -P "$source/cmake/table.cmake" "$source/tests/faults/faults.tsv" fault | sed 's/^/fault./' | LC_ALL=C sort \
  >"$stage/rows"
cmp -s "$stage/rows" "$stage/registered" || fail "faults-all registers
$(LC_ALL=C comm -3 "$stage/rows" "$stage/registered")
where the table of faults has a case fault.NAME for each row"
