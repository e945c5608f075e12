/*
 * Writes event records as JSON lines, opening the file on the first Open or Append and keeping the
 * descriptor for later calls. Append builds the whole line first, then takes the mutex, opens the
 * file if needed and writes. OpenLocked expects the mutex to be held already.
 */
#include "Common/Ads/JsonLinesFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "Framework/Core/QKDebug.h"

namespace Mirth {

JsonLinesFile::JsonLinesFile(std::filesystem::path path, Clock clock) : path_(std::move(path)), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

JsonLinesFile::~JsonLinesFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string JsonLinesFile::FormatTime(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    long millis = static_cast<long>(ms % 1000);
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -1 ms
    // gives 0 s and -1, which becomes -1 s and 999, printed as 1969-12-31T23:59:59.999Z.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

ServiceResult JsonLinesFile::Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    return OpenLocked();
}

namespace {
bool WriteAll(int fd, const char* data, size_t size) {
    // write() may take only part of the data, so the loop goes on from where it stopped. A call
    // interrupted by a signal is repeated; on false, errno still holds the cause.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

ServiceResult JsonLinesFile::OpenLocked() {
    if (fd_ >= 0) return ServiceResult::Ok();
    std::error_code ec;
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) return ServiceResult::Failed("cannot create " + path_.parent_path().string() + ": " + ec.message());
    int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return ServiceResult::Failed("cannot open " + path_.string() + ": " + std::strerror(errno));
    // A line cut short by an earlier crash gets its newline, so the next line starts clean.
    struct stat st {};
    // An empty file has no last byte to check, and one whose last byte cannot be read is opened
    // without the extra newline.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n' && !WriteAll(fd, "\n", 1)) {
            std::string why = std::strerror(errno);
            ::close(fd);
            return ServiceResult::Failed("cannot write to " + path_.string() + ": " + why);
        }
    }
    // Set only after the newline check has passed, so a failure leaves the file closed and the
    // next call tries again from the start.
    fd_ = fd;
    return ServiceResult::Ok();
}

ServiceResult JsonLinesFile::Append(const std::string& service, const std::string& name,
                                    const nlohmann::ordered_json& parameters) {
    nlohmann::ordered_json record;
    record["time"] = FormatTime(clock_());
    record["service"] = service;
    record["name"] = name;
    record["parameters"] = parameters.is_null() ? nlohmann::ordered_json::object() : parameters;
    std::string line = record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    QK::QKDebug::Log("analytics " + line);
    line += '\n';
    // The time was taken before this lock, so lines from several threads may stand slightly out of
    // time order.
    std::lock_guard<std::mutex> lock(mutex_);
    ServiceResult opened = OpenLocked();
    if (!opened.ok) return opened;
    if (!WriteAll(fd_, line.data(), line.size())) {
        std::string why = std::strerror(errno);
        // Opened again next time, which closes whatever part of the line reached the file.
        ::close(fd_);
        fd_ = -1;
        return ServiceResult::Failed("cannot write to " + path_.string() + ": " + why);
    }
    return ServiceResult::Ok();
}

}  // namespace Mirth
