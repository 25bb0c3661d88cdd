#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace gx::exporting {

// Writes a zip archive front to back, never going back over what it wrote,
// so the archive can go out to a client while it is being made. Each entry's
// sizes and checksum follow its data (a data descriptor); the directory at
// the end has them all. Archives past 4 GB or 65,535 entries get the zip64
// records; a single entry must stay under 4 GB.
class ZipWriter
{
public:
    // `time` is the entries' modification time, in the archive's local form.
    explicit ZipWriter(std::uint16_t dosDate, std::uint16_t dosTime);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Starts an entry; `compress` deflates it (text), else it is stored as
    // it is (photos and PDF files, which are compressed already).
    void begin(const std::string &name, bool compress);
    void write(std::string_view data);
    // Ends the entry; answers a sentence when it cannot be written.
    std::optional<std::string> end();
    // The directory; nothing may be added afterwards.
    void finish();

    // What is ready to be sent, taken out of the writer.
    std::string take();
    std::size_t pending() const { return m_out.size(); }
    std::uint64_t written() const { return m_offset; }

    // The DOS date and time of a moment in UTC seconds.
    static std::pair<std::uint16_t, std::uint16_t> dosTimeOf(long long unixSeconds);

private:
    struct Entry
    {
        std::string name;
        bool compressed;
        std::uint32_t crc;
        std::uint64_t compressedSize;
        std::uint64_t size;
        std::uint64_t offset;
    };
    void emit(const void *data, std::size_t size);
    void deflateInto(std::string_view data, int flush);

    std::uint16_t m_date;
    std::uint16_t m_time;
    std::string m_out;
    std::uint64_t m_offset = 0;
    std::vector<Entry> m_entries;
    bool m_open = false;
    Entry m_current{};
    z_stream m_zs{};
    bool m_zsReady = false;
};

} // namespace gx::exporting
