#include "kvo/station/output_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

#include "kvo/station/text.h"

namespace kvo::station {

std::string_view logLineText(std::string_view line) {
    for (int field = 0; field < 7; ++field) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return {};
        line.remove_prefix(tab + 1);
    }
    return line;
}

bool isUnstartedRunLog(std::string_view log) {
    bool ended = false;
    while (!log.empty()) {
        const std::size_t end = log.find('\n');
        const std::string_view line = log.substr(0, end);
        log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
        if (line.find("\tstation\trun\t") == std::string_view::npos) continue;
        const std::string_view text = logLineText(line);
        if (text.rfind("run start", 0) == 0 || text.rfind("watching the column", 0) == 0) return false;
        const std::string_view unstarted = " before the run started";
        if (text.rfind("run failed: ", 0) == 0 ||
            (text.rfind("stopped by ", 0) == 0 && text.size() >= unstarted.size() &&
             text.substr(text.size() - unstarted.size()) == unstarted))
            ended = true;
    }
    return ended;
}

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

constexpr char kLockName[] = ".station.lock";

constexpr char kInUseByARun[] = " is in use by a station run that is still writing into it; choose another --out";

// The content of the regular file `name` in the folder, when it is at most
// `limit` bytes; empty otherwise (a link, a folder, a larger file, a read error).
std::optional<std::string> readSmallFile(int dirFd, const char* name, std::size_t limit) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= limit) {
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            failed = n < 0;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // A read the system broke off is no text: a file rewritten from it
        // would lose what was not read.
        if (!failed) {
            bytes.resize(done);
            text = std::move(bytes);
        }
    }
    ::close(fd);
    return text;
}

// Whether `group` is the user's own private group: the user's primary
// group, named as the user, with no other member. Writing into a folder
// is then open to nobody else, as on systems that give each user one.
bool isOwnPrivateGroup(gid_t group) {
    struct passwd entry {};
    struct passwd* user = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof(buffer), &user) != 0 || !user || !user->pw_name ||
        user->pw_gid != group)
        return false;
    struct group groupEntry {};
    struct group* found = nullptr;
    std::vector<char> groupBuffer(1 << 16);
    if (::getgrgid_r(group, &groupEntry, groupBuffer.data(), groupBuffer.size(), &found) != 0 || !found ||
        !found->gr_name || std::strcmp(found->gr_name, user->pw_name) != 0)
        return false;
    for (char** member = found->gr_mem; member && *member; ++member)
        if (std::strcmp(*member, user->pw_name) != 0) return false;
    return true;
}

// Whether a run holds the open lock file `fd` (alone or shared).
bool lockHeld(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK;
    }
    ::flock(fd, LOCK_UN);
    return false;
}

std::string foreignLockRefusal(const std::string& where, uid_t owner) {
    return where + " holds the lock file " + kLockName + " of " + ownerText(owner) +
           ", not of a station run of yours; choose another --out";
}

// A fresh lock file of the user's own, closed to others, renamed over the
// one under its name; its open descriptor. `owner` owns the one replaced.
int replaceLockFile(int dirFd, const std::string& where, uid_t owner) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = std::string(kLockName) + ".tmp-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(random());
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) throw OutputFolderError("cannot write into " + where + ": " + errnoText(errno));
        if (::renameat(dirFd, name.c_str(), dirFd, kLockName) == 0) return fd;
        const int error = errno;
        ::unlinkat(dirFd, name.c_str(), 0);
        ::close(fd);
        if (owner != ::geteuid()) throw OutputFolderError(foreignLockRefusal(where, owner));
        throw OutputFolderError("cannot replace the lock file " + std::string(kLockName) + " in " + where + ": " +
                                errnoText(error));
    }
    throw OutputFolderError("cannot write into " + where + ": every name tried for a lock file exists");
}

// The folder's lock file, opened; -1 where there is none (made where
// `create`). A lock file is used as it is only when it is the user's own,
// has no other name and is closed to others: anyone who can open one can
// hold it for good, and one with another name may be another file (a mode
// set on it would be that file's). Any other is replaced by a fresh one,
// except another user's that is closed to the user: it may be the lock of
// a run of theirs, and is refused naming them. A link or anything else
// than a file under its name is refused by a run; a save takes it for no
// run's lock (a run refuses such a folder).
int openLockFile(int dirFd, const std::string& where, bool create) {
    const int fd =
        ::openat(dirFd, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    const int openError = errno;
    struct stat st {};
    if (fd >= 0 ? ::fstat(fd, &st) != 0 : ::fstatat(dirFd, kLockName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (fd >= 0) ::close(fd);
        if (!create && openError == ENOENT) return -1;
        throw OutputFolderError("cannot write into " + where + ": " + errnoText(fd >= 0 ? errno : openError));
    }
    const bool own = st.st_uid == ::geteuid();
    const bool closed = (st.st_mode & 077) == 0;
    if (!S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        if (!create) return -1;
        if (!own) throw OutputFolderError(foreignLockRefusal(where, st.st_uid));
        if (S_ISLNK(st.st_mode))
            throw OutputFolderError(where + " holds a link under the name of its lock file " + kLockName +
                                    "; choose another --out");
        throw OutputFolderError(where + " holds something else than a lock file under " + kLockName +
                                "; choose another --out");
    }
    if (!own && closed) {
        if (fd >= 0) ::close(fd);
        throw OutputFolderError(foreignLockRefusal(where, st.st_uid));
    }
    // One of the user's own with another name too may be held by a run of
    // the user's all the same: the caller's lock tells it is in use.
    if (own && closed && fd >= 0 && (st.st_nlink == 1 || lockHeld(fd))) return fd;
    if (fd >= 0) ::close(fd);
    return replaceLockFile(dirFd, where, st.st_uid);
}

// A folder refused while it is being opened: its descriptors are closed.
[[noreturn]] void letGoAndThrow(int& dirFd, int& lockFd, const std::string& why) {
    if (lockFd >= 0) ::close(lockFd);
    lockFd = -1;
    ::close(dirFd);
    dirFd = -1;
    throw OutputFolderError(why);
}

}  // namespace

std::string foreignFolderRefusal(unsigned owner, unsigned group, unsigned mode, const std::string& where) {
    if (owner != ::geteuid())
        return where + " belongs to " + ownerText(owner) +
               "; choose a folder of your own, or add --force to use it anyway";
    if ((mode & S_IWOTH) || ((mode & S_IWGRP) && !isOwnPrivateGroup(group)))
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
    // A folder found is checked before the station puts its lock file into
    // it; one the station made too, as it was opened: between the making
    // and the opening, anyone who may write the folder above could have put
    // another under its name.
    if (made || !overwrite) {
        struct stat st {};
        if (::fstat(m_dirFd, &st) != 0) refuse("cannot use " + where + ": " + errnoText(errno));
        if (const std::string why = foreignFolderRefusal(st.st_uid, st.st_gid, st.st_mode, where); !why.empty())
            refuse(why);
    }
    lock(where);
    if (!made) checkFound(where, overwrite);
    // A folder that takes no file fails now, before any instrument is touched.
    const int probe = createTemporary("probe");
    if (probe < 0) refuse("cannot write into " + where + ": " + errnoText(errno));
    finishTemporary(probe, "probe", false);
}

void OutputFolder::refuse(const std::string& why) { letGoAndThrow(m_dirFd, m_lockFd, why); }

// A lock on the folder itself would be anyone's to take who can open
// it: the lock is held on a file in the folder that only the folder's
// owner can make and only the user can open. A folder of an earlier run
// has none yet and gets it now. The lock lasts until the folder is let go.
// A file system that keeps no such locks (some network ones) leaves the
// folder unlocked, as it was before the lock.
//
// A lock file replaced by another station between our open and our lock
// (both found one that had to go) is no longer the folder's: the lock is
// taken again on the one under the name, so that two runs never hold two
// files of one folder.
void OutputFolder::lock(const std::string& where) {
    for (int attempt = 0;; ++attempt) {
        try {
            m_lockFd = openLockFile(m_dirFd, where, true);
        } catch (const OutputFolderError& error) {
            refuse(error.what());
        }
        while (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EINTR) continue;
            if (error != EWOULDBLOCK) return;
            // Held shared: a station saving a report or a picture there.
            if (::flock(m_lockFd, LOCK_SH | LOCK_NB) == 0) {
                ::flock(m_lockFd, LOCK_UN);
                refuse(where + " is in use by a station saving a file into it; choose another --out");
            }
            refuse(where + kInUseByARun);
        }
        struct stat held {}, named {};
        if (::fstat(m_lockFd, &held) != 0 || ::fstatat(m_dirFd, kLockName, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            (held.st_dev == named.st_dev && held.st_ino == named.st_ino))
            return;
        ::close(m_lockFd);
        m_lockFd = -1;
        if (attempt == 10) refuse(where + kInUseByARun);
    }
}

// A folder the run did not make: the user's own and closed to others
// (anyone who may write into it could plant or forge a run's files), and
// free of an earlier run's outputs. `overwrite` takes it as it is and
// removes those outputs, all of them, so that none is mistaken for this run's.
void OutputFolder::checkFound(const std::string& where, bool overwrite) {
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

bool OutputFolder::removeIfUnstarted() {
    std::vector<std::string> names;
    const int copy = ::dup(m_dirFd);
    DIR* entries = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!entries) {
        if (copy >= 0) ::close(copy);
        return false;
    }
    // The copy shares the folder's position: read from its start.
    ::rewinddir(entries);
    while (const dirent* entry = ::readdir(entries))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    ::closedir(entries);
    for (const std::string& name : names)
        if (name != "events.log" && name != kLockName) return false;
    if (std::find(names.begin(), names.end(), "events.log") != names.end()) {
        const auto log = readSmallFile(m_dirFd, "events.log", kUnstartedLogLimit);
        if (!log || !isUnstartedRunLog(*log)) return false;
        if (::unlinkat(m_dirFd, "events.log", 0) != 0) return false;
    }
    ::unlinkat(m_dirFd, kLockName, 0);
    // The folder goes by its name only while the name is still this folder.
    struct stat own {}, named {};
    if (::fstat(m_dirFd, &own) != 0 || ::lstat(m_path.c_str(), &named) != 0 || own.st_dev != named.st_dev ||
        own.st_ino != named.st_ino)
        return false;
    return ::rmdir(m_path.c_str()) == 0;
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
    if (m_lockFd >= 0) ::close(m_lockFd);
    if (m_dirFd >= 0) ::close(m_dirFd);
}

std::optional<std::string> OutputFolder::read(const std::string& name) const {
    return readSmallFile(m_dirFd, name.c_str(), std::numeric_limits<std::size_t>::max());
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

SaveFolder::SaveFolder(const std::filesystem::path& file, bool force) : m_file(file) {
    const std::filesystem::path parent = m_file.has_parent_path() ? m_file.parent_path() : ".";
    // Named as every command names its folder: whole, whatever the user typed.
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(parent, ec);
    m_where = "the output folder " + printable((ec ? parent : whole).string());
    m_dirFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_dirFd < 0) {
        const int error = errno;
        // A link at the last part: ELOOP, or ENOTDIR where O_DIRECTORY is checked first.
        struct stat link {};
        if (error == ELOOP || (error == ENOTDIR && ::lstat(parent.c_str(), &link) == 0 && S_ISLNK(link.st_mode)))
            throw OutputFolderError(m_where + " is a symbolic link; name the folder itself");
        if (error == ENOENT) throw OutputFolderError(m_where + " does not exist; make it first, or name another --out");
        if (error == ENOTDIR) throw OutputFolderError(m_where + " is no folder");
        throw OutputFolderError("cannot open " + m_where + ": " + errnoText(error));
    }
    struct stat st {};
    if (::fstat(m_dirFd, &st) != 0) fail("cannot use " + m_where + ": " + errnoText(errno));
    if (!force)
        if (const std::string why = foreignFolderRefusal(st.st_uid, st.st_gid, st.st_mode, m_where); !why.empty())
            fail(why);
    try {
        holdRunLock();
    } catch (const OutputFolderError& error) {
        fail(error.what());
    }
    std::random_device random;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100 && m_privateFd < 0; ++attempt) {
        std::string name = ".station-report-";
        for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        if (::mkdirat(m_dirFd, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            fail("cannot make a folder in " + m_where + ": " + errnoText(errno));
        }
        m_privateName = name;
        m_privateFd = ::openat(m_dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_privateFd < 0) {
            const int error = errno;
            ::unlinkat(m_dirFd, name.c_str(), AT_REMOVEDIR);
            m_privateName.clear();
            fail("cannot open the folder made in " + m_where + ": " + errnoText(error));
        }
    }
    if (m_privateFd < 0) fail("cannot make a folder in " + m_where + ": every name tried exists");
}

SaveFolder::~SaveFolder() {
    if (m_privateFd >= 0) {
        // Whatever the module left behind, then the folder itself.
        if (DIR* entries = ::fdopendir(::dup(m_privateFd))) {
            while (const dirent* entry = ::readdir(entries)) {
                const std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                if (::unlinkat(m_privateFd, name.c_str(), 0) != 0) ::unlinkat(m_privateFd, name.c_str(), AT_REMOVEDIR);
            }
            ::closedir(entries);
        }
        ::close(m_privateFd);
        ::unlinkat(m_dirFd, m_privateName.c_str(), AT_REMOVEDIR);
    }
    if (m_lockFd >= 0) ::close(m_lockFd);
    if (m_dirFd >= 0) ::close(m_dirFd);
}

void SaveFolder::fail(const std::string& why) { letGoAndThrow(m_dirFd, m_lockFd, why); }

// A run's lock file in the folder is held shared: a run writing there
// holds it alone and the save is refused; a run that would start meanwhile
// is refused in its turn. A folder without one holds no run's files.
void SaveFolder::holdRunLock() {
    if (m_lockFd >= 0) return;
    const int fd = openLockFile(m_dirFd, m_where, false);
    if (fd < 0) return;
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            ::close(fd);
            throw OutputFolderError(m_where + kInUseByARun);
        }
        break;  // a file system without such locks
    }
    m_lockFd = fd;
}

std::filesystem::path SaveFolder::document() const {
    return std::filesystem::path("/proc/self/fd/" + std::to_string(m_privateFd)) / m_file.filename();
}

std::string SaveFolder::shownText(std::string text) const {
    const std::string own = document().parent_path().string();
    const std::string shown = m_file.parent_path().string();
    for (std::size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + shown.size()))
        text.replace(at, own.size(), shown);
    return text;
}

std::filesystem::path SaveFolder::shownAs(const std::filesystem::path& document) const {
    return m_file.parent_path() / document.filename();
}

void SaveFolder::publish(const std::string& name) {
    // A run that started since the folder was opened has the lock now.
    holdRunLock();
    const std::string shown = printable(shownAs(name).string());
    const int fd = ::openat(m_privateFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        if (fd >= 0) ::close(fd);
        throw OutputFolderError("the module wrote no document to " + shown);
    }
    // A file it replaces keeps its mode, but not a right to run as its
    // owner or group that the user never gave the new document.
    struct stat old {};
    std::string failure;
    if (::fstatat(m_dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(fd, old.st_mode & 07777 & ~(S_ISUID | S_ISGID)) != 0)
        failure = "cannot give " + shown + " the mode of the file it replaces: " + errnoText(errno);
    // On the disk before it takes the place of the user's file: a document
    // the system could not keep whole replaces nothing.
    else if (::fsync(fd) != 0 && errno != EINVAL)
        failure = "cannot write " + shown + ": " + errnoText(errno);
    ::close(fd);
    if (!failure.empty()) throw OutputFolderError(failure);
    if (::renameat(m_privateFd, name.c_str(), m_dirFd, name.c_str()) != 0)
        throw OutputFolderError("cannot write " + shown + ": " + errnoText(errno));
}

// Why the document `name` could not be written whole: the system's answer
// when the station makes it longer itself, in the station's own folder (it
// is dropped with the folder). Empty when the system takes what it is given.
std::string SaveFolder::whyUnwritten(const std::string& name) {
    const int fd = ::openat(m_privateFd, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errnoText(errno);
    // Up to a megabyte: a disk that is full or a file size limit refuses far less.
    static const std::string kBlock(64 * 1024, ' ');
    std::string why;
    for (int block = 0; block < 16 && why.empty(); ++block)
        if (!writeAll(fd, kBlock)) why = errnoText(errno);
    ::close(fd);
    return why;
}

}  // namespace kvo::station
