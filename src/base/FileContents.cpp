/*
 * Loads a file into an anonymous memory mapping that is shared through a shared_ptr and unmapped
 * when the last holder lets go. Failures come back as null, not as exceptions.
 */
#include "base/FileContents.h"

#include "base/AppError.h"
#include "base/RegularFile.h"

#include <cstdint>
#include <optional>

#include <sys/mman.h>

namespace lectoria {

namespace {

constexpr size_t hugePage = size_t(2) * 1024 * 1024;

} // namespace

FileContents::FileContents(void* mapping, size_t mappingSize, char* data)
    : m_mapping(mapping)
    , m_mappingSize(mappingSize)
    , m_data(data)
{
}

FileContents::~FileContents()
{
    ::munmap(m_mapping, m_mappingSize);
}

std::shared_ptr<const FileContents> FileContents::read(const QString& path, qint64 limit)
{
    std::optional<RegularFile> file;
    try {
        file.emplace(path, limit);
    } catch (const AppError&) {
        return nullptr;
    }
    const qint64 size = file->size();
    // A huge page more than the file, so that the bytes can start on a huge page's boundary.
    const size_t mappingSize = static_cast<size_t>(size) + hugePage;
    // The extra huge page also keeps the length above zero for an empty file, which mmap would
    // otherwise refuse.
    void* const mapping = ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    ::madvise(mapping, mappingSize, MADV_HUGEPAGE); // a hint only: without it the pages are small
    // Rounds up to the next 2 MiB boundary: an address ending in 0x201000 becomes 0x400000. Less
    // than one huge page is skipped, so the file still fits.
    char* const data = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(mapping) + hugePage - 1) & ~std::uintptr_t(hugePage - 1));
    // The mapping is owned from here on, so the early returns below release it.
    std::shared_ptr<FileContents> contents(new FileContents(mapping, mappingSize, data));
    try {
        const qint64 read = file->read(data, size);
        char more = 0;
        if (file->read(&more, 1) != 0)
            return nullptr;
        contents->m_size = read;
    } catch (const AppError&) {
        return nullptr;
    }
    return contents;
}

} // namespace lectoria
