#ifndef TESTS_DOS_FAT_H
#define TESTS_DOS_FAT_H

// A FAT12 floppy image, read as DOS reads it, so that a case can find the
// sectors that hold a file's bytes, its directory entry and its clusters'
// entries in each FAT: the layout from the boot sector, the chains from the
// FAT, and the entries from the root directory.

#include "case_folder.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

class fat_image {
public:
    /// The file system at byte `offset` of `image`: 0 for a floppy.
    explicit fat_image(const fs::path &image, std::size_t offset = 0) : bytes_(read_file(image).substr(offset))
    {
        if (bytes_.size() < 512 || word(510) != 0xAA55)
            throw std::runtime_error(image.string() + " has no boot sector");
        sector_size_ = word(11);
        cluster_sectors_ = byte(13);
        reserved_ = word(14);
        fats_ = byte(16);
        root_entries_ = word(17);
        fat_sectors_ = word(22);
        if (sector_size_ != 512 || cluster_sectors_ == 0 || fats_ == 0 || fat_sectors_ == 0)
            throw std::runtime_error(image.string() + " does not have the layout of a FAT floppy");
    }

    /// A file's entry in the root directory: its place there, its first
    /// cluster and its size.
    struct entry {
        unsigned index, cluster;
        std::uint32_t size;
    };

    /// Returns the entry of `name`, as the directory spells it ("KIVO    EXE").
    /// Throws if there is none.
    entry find(const std::string &name) const
    {
        for (unsigned i = 0; i < root_entries_; ++i) {
            const std::size_t at = std::size_t{root_sector()} * sector_size_ + i * 32;
            if (bytes_.compare(at, 11, name) == 0)
                return {i, word(at + 26), static_cast<std::uint32_t>(word(at + 28) | word(at + 30) << 16)};
        }
        throw std::runtime_error("no " + name + " in the root directory");
    }

    /// Returns the clusters of the chain that begins at `first`.
    std::vector<unsigned> chain(unsigned first) const
    {
        std::vector<unsigned> clusters;
        for (unsigned c = first; c >= 2 && c < 0xFF0; c = next(c)) {
            if (clusters.size() > bytes_.size() / sector_size_)
                throw std::runtime_error("a FAT chain that loops");
            clusters.push_back(c);
        }
        return clusters;
    }

    /// Returns the sector that holds byte `at` of the file that `e` is.
    unsigned sector_of(const entry &e, std::size_t at) const
    {
        const std::vector<unsigned> clusters = chain(e.cluster);
        const std::size_t cluster_bytes = std::size_t{cluster_sectors_} * sector_size_;
        if (at / cluster_bytes >= clusters.size())
            throw std::runtime_error("byte " + std::to_string(at) + " lies past the file's chain");
        return data_sector() + (clusters[at / cluster_bytes] - 2) * cluster_sectors_ +
               static_cast<unsigned>(at % cluster_bytes / sector_size_);
    }

    /// Returns the sector of the root directory that holds entry `e`.
    unsigned entry_sector(const entry &e) const
    {
        return root_sector() + e.index * 32 / sector_size_;
    }

    /// Returns the sector of FAT number `copy` (0 is the first) that holds
    /// the first byte of cluster `c`'s entry.
    unsigned fat_sector(unsigned copy, unsigned c) const
    {
        return reserved_ + copy * fat_sectors_ + c * 3 / 2 / sector_size_;
    }

private:
    unsigned byte(std::size_t at) const
    {
        return static_cast<unsigned char>(bytes_.at(at));
    }
    unsigned word(std::size_t at) const
    {
        return byte(at) | byte(at + 1) << 8;
    }
    unsigned root_sector() const
    {
        return reserved_ + fats_ * fat_sectors_;
    }
    unsigned data_sector() const
    {
        return root_sector() + root_entries_ * 32 / sector_size_;
    }
    // FAT12 keeps each cluster's entry in 12 bits, two entries in three bytes.
    unsigned next(unsigned c) const
    {
        const unsigned pair = word(std::size_t{reserved_} * sector_size_ + c * 3 / 2);
        return c % 2 == 0 ? pair & 0xFFF : pair >> 4;
    }

    std::string bytes_;
    unsigned sector_size_, cluster_sectors_, reserved_, fats_, root_entries_, fat_sectors_;
};

#endif
