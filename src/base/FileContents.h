#pragma once

#include <QString>

#include <cstddef>
#include <memory>

namespace lectoria {

// A file's bytes read into memory once, for threads to share read-only. Read into huge pages where
// the system gives them: faulting in megabytes a small page at a time costs more than reading them.
class FileContents {
public:
    // None when the file cannot be read, is not a regular file (RegularFile), is larger than `limit`
    // bytes, or grew while it was read (it is still being written). A file cut short while it was read is what was read
    // of it.
    static std::shared_ptr<const FileContents> read(const QString& path, qint64 limit);

    ~FileContents();
    FileContents(const FileContents&) = delete;
    FileContents& operator=(const FileContents&) = delete;

    const char* data() const { return m_data; }
    qint64 size() const { return m_size; }

private:
    FileContents(void* mapping, size_t mappingSize, char* data);

    void* m_mapping;
    size_t m_mappingSize;
    char* m_data;
    qint64 m_size = 0;
};

} // namespace lectoria
