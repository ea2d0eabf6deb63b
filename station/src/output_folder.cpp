#include "kvo/station/output_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

namespace kvo::station {

namespace {

std::string errnoText(int error) { return std::generic_category().message(error); }

// The user's name of a folder's owner: "alice (uid 1001)", or the uid alone.
std::string ownerText(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_name)
        return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

// The longest events.log read to tell whether it is that of a run that
// never started; a longer one is a run's.
constexpr std::size_t kUnstartedLogLimit = 1 << 20;

// The text of an events.log line: its eighth tab-separated field.
std::string_view logLineText(std::string_view line) {
    for (int field = 0; field < 7; ++field) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return {};
        line.remove_prefix(tab + 1);
    }
    return line;
}

// Whether `log` is the events.log of a run that ended before it started:
// the station recorded its failure (or a stop before the start) and no run
// start. Such a folder holds no results and a retry may use it.
bool isUnstartedRunLog(std::string_view log) {
    bool ended = false;
    while (!log.empty()) {
        const std::size_t end = log.find('\n');
        const std::string_view line = log.substr(0, end);
        log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
        if (line.find("\tstation\trun\t") == std::string_view::npos) continue;
        const std::string_view text = logLineText(line);
        if (text.rfind("run start", 0) == 0 || text.rfind("watching the column", 0) == 0) return false;
        if (text.rfind("run failed: ", 0) == 0 || text == "stopped by the user before the run started") ended = true;
    }
    return ended;
}

// The content of the regular file `name` in the folder, when it is at most
// `limit` bytes; empty otherwise (a link, a folder, a larger file).
std::optional<std::string> readSmallFile(int dirFd, const char* name, std::size_t limit) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= limit) {
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
        text = std::move(bytes);
    }
    ::close(fd);
    return text;
}

}  // namespace

std::string foreignFolderRefusal(unsigned owner, unsigned mode, const std::string& where) {
    if (owner != ::geteuid())
        return where + " belongs to " + ownerText(owner) +
               "; choose a folder of your own, or add --force to use it anyway";
    if (mode & (S_IWGRP | S_IWOTH))
        return where + " is writable by " + ((mode & S_IWOTH) ? "others" : "its group") +
               "; choose a folder only you can write, or add --force to use it anyway";
    return {};
}

OutputFile::OutputFile(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}

OutputFile::~OutputFile() {
    if (m_fd < 0) return;
    flush();
    ::close(m_fd);
}

void OutputFile::fail(int error, std::size_t keep, std::string_view unwritten) {
    m_failure = errnoText(error);
    // A row cut short would read as a value it never was: the file ends
    // with its last whole row.
    if (keep < m_size) {
        while (::ftruncate(m_fd, static_cast<off_t>(keep)) != 0 && errno == EINTR) {
        }
    }
    m_size = keep;
    m_rowsLost += static_cast<std::size_t>(std::count(unwritten.begin(), unwritten.end(), '\n'));
    m_buffer.str({});
}

bool OutputFile::flush() {
    const std::string_view bytes = m_buffer.view();
    if (m_fd < 0 || !m_failure.empty()) {
        // Nothing more goes into a file that failed: its rows are lost, counted.
        m_rowsLost += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        m_buffer.str({});
        return m_failure.empty();
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // The buffer holds whole rows: what reached the file up to its
            // last line end stays, the rest is lost.
            const std::size_t rowEnd = bytes.substr(0, done).rfind('\n');
            const std::size_t kept = rowEnd == std::string_view::npos ? 0 : rowEnd + 1;
            const std::size_t before = m_size;
            m_size += done;
            fail(error, before + kept, bytes.substr(kept));
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    m_size += done;
    m_buffer.str({});
    return true;
}

bool OutputFile::close() {
    if (m_fd < 0) return m_failure.empty();
    flush();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR && m_failure.empty()) m_failure = errnoText(errno);
    return m_failure.empty();
}

const std::vector<std::string>& OutputFolder::outputNames() {
    static const std::vector<std::string> names = {
        "chromatogram.csv", "spectra.csv", "signals.csv",     "signal.csv",      "events.csv", "fractions.csv",
        "pump.csv",         "pump.png",    "temperature.csv", "temperature.png", "events.log", "chromatogram.png"};
    return names;
}

OutputFolder::OutputFolder(const std::filesystem::path& path, bool overwrite) : m_path(path) {
    if (path.empty()) throw OutputFolderError("the output folder has no name");
    const std::string where = "the output folder " + path.string();
    bool made = false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) throw OutputFolderError("cannot use " + where + ": " + errnoText(errno));
        std::error_code ec;
        const std::filesystem::path parent = path.parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (ec) throw OutputFolderError("cannot make " + where + ": " + ec.message());
        // Not writable by group or others: a folder the station makes passes
        // its own check when a retry finds it.
        if (::mkdir(path.c_str(), 0755) == 0) made = true;
        else if (errno != EEXIST) throw OutputFolderError("cannot make " + where + ": " + errnoText(errno));
    } else if (S_ISLNK(st.st_mode)) {
        throw OutputFolderError(where + " is a symbolic link; name the folder itself");
    } else if (!S_ISDIR(st.st_mode)) {
        throw OutputFolderError(where + " is a file, not a folder");
    }
    // Opened without following a link: what is checked below is what the
    // files go into, whatever happens to the name meanwhile.
    m_dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_dirFd < 0) {
        const int error = errno;
        if (error == ELOOP) throw OutputFolderError(where + " is a symbolic link; name the folder itself");
        if (error == ENOTDIR) throw OutputFolderError(where + " is a file, not a folder");
        throw OutputFolderError("cannot open " + where + ": " + errnoText(error));
    }
    lock(where);
    if (!made) checkFound(where, overwrite);
    // A folder that takes no file fails now, before any instrument is touched.
    const int probe = createTemporary("probe");
    if (probe < 0) {
        const int error = errno;
        ::close(m_dirFd);
        m_dirFd = -1;
        throw OutputFolderError("cannot write into " + where + ": " + errnoText(error));
    }
    finishTemporary(probe, "probe", false);
}

// Held on the folder's descriptor until the folder is let go. A file
// system that keeps no such locks (some network ones) leaves the folder
// unlocked, as it was before the lock.
void OutputFolder::lock(const std::string& where) {
    while (::flock(m_dirFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK) return;
        ::close(m_dirFd);
        m_dirFd = -1;
        throw OutputFolderError(where + " is in use by a station run that is still writing into it; choose another --out");
    }
}

// A folder the run did not make: the user's own and closed to others
// (anyone who may write into it could plant or forge a run's files), and
// free of an earlier run's outputs. `overwrite` takes it as it is and
// removes those outputs, all of them, so that none is mistaken for this run's.
void OutputFolder::checkFound(const std::string& where, bool overwrite) {
    auto refuse = [&](const std::string& why) {
        ::close(m_dirFd);
        m_dirFd = -1;
        throw OutputFolderError(why);
    };
    struct stat st {};
    if (::fstat(m_dirFd, &st) != 0) refuse("cannot use " + where + ": " + errnoText(errno));
    if (!overwrite)
        if (const std::string why = foreignFolderRefusal(st.st_uid, st.st_mode, where); !why.empty()) refuse(why);
    std::vector<std::string> found;
    for (const std::string& name : outputNames()) {
        struct stat entry {};
        if (::fstatat(m_dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) found.push_back(name);
    }
    if (found.empty()) return;
    if (overwrite) {
        for (const std::string& name : found)
            if (::unlinkat(m_dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
                refuse("cannot remove the earlier run's " + (m_path / name).string() + ": " + errnoText(errno));
        return;
    }
    // The log of a run that never started holds no results: a retry replaces it.
    if (found.size() == 1 && found.front() == "events.log")
        if (const auto log = readSmallFile(m_dirFd, "events.log", kUnstartedLogLimit); log && isUnstartedRunLog(*log))
            return;
    refuse(where + " already holds a run's outputs (" + found.front() +
           "); choose another --out, or add --force to replace them");
}

std::filesystem::path makeFreshFolder(const std::filesystem::path& name) {
    // Numbered on: a folder of that name may be another run's of the same
    // second, or made beforehand by someone else to receive this run's files.
    constexpr int kMaxNumber = 1000;
    for (int number = 1; number <= kMaxNumber; ++number) {
        std::filesystem::path path = name;
        if (number > 1) path += "-" + std::to_string(number);
        if (::mkdir(path.c_str(), 0755) == 0) return path;
        if (errno != EEXIST)
            throw OutputFolderError("cannot make the output folder " + path.string() + ": " + errnoText(errno));
    }
    throw OutputFolderError("cannot make the output folder " + name.string() + ": " + name.string() + "-2 to -" +
                            std::to_string(kMaxNumber) + " exist too; name one with --out");
}

OutputFolder::~OutputFolder() {
    if (m_dirFd >= 0) ::close(m_dirFd);
}

std::string OutputFolder::temporaryName(const std::string& name) const {
    return "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(m_serial);
}

int OutputFolder::createTemporary(const std::string& name) {
    ++m_serial;
    return ::openat(m_dirFd, temporaryName(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool OutputFolder::finishTemporary(int fd, const std::string& name, bool keep) {
    const std::string temporary = temporaryName(name);
    bool done = false;
    if (keep) done = ::renameat(m_dirFd, temporary.c_str(), m_dirFd, name.c_str()) == 0;
    if (!done) ::unlinkat(m_dirFd, temporary.c_str(), 0);
    ::close(fd);
    return done;
}

std::unique_ptr<OutputFile> OutputFolder::create(const std::string& name) {
    const int fd = createTemporary(name);
    if (fd < 0) throw OutputFolderError("cannot make " + (m_path / name).string() + ": " + errnoText(errno));
    if (::renameat(m_dirFd, temporaryName(name).c_str(), m_dirFd, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(m_dirFd, temporaryName(name).c_str(), 0);
        ::close(fd);
        throw OutputFolderError("cannot make " + (m_path / name).string() + ": " + errnoText(error));
    }
    return std::make_unique<OutputFile>(fd, m_path / name);
}

}  // namespace kvo::station
