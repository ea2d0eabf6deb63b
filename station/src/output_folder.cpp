#include "kvo/station/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kvo::station {

namespace {

std::string errnoText(int error) { return std::generic_category().message(error); }

}  // namespace

OutputFile::OutputFile(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}

OutputFile::~OutputFile() {
    if (m_fd < 0) return;
    try {
        flush();
    } catch (const OutputFolderError&) {
        // Reported by the close() the owner calls; nothing to add here.
    }
    ::close(m_fd);
}

void OutputFile::flush() {
    if (m_fd < 0) return;
    const std::string_view bytes = m_buffer.view();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // What was not written stays buffered for the next attempt.
            m_buffer.str(std::string(bytes.substr(done)));
            m_buffer.seekp(0, std::ios::end);
            throw OutputFolderError("cannot write " + m_path.string() + ": " + errnoText(error));
        }
        done += static_cast<std::size_t>(n);
    }
    m_buffer.str({});
}

void OutputFile::close() {
    if (m_fd < 0) return;
    flush();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw OutputFolderError("cannot write " + m_path.string() + ": " + errnoText(errno));
}

const std::vector<std::string>& OutputFolder::outputNames() {
    static const std::vector<std::string> names = {"chromatogram.csv", "spectra.csv", "events.log",
                                                   "chromatogram.png", "fractions.csv", "pump.csv",
                                                   "pump.png",         "events.csv",    "signal.csv"};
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
        if (::mkdir(path.c_str(), 0777) == 0) made = true;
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
    if (!made && !overwrite) {
        for (const std::string& name : outputNames()) {
            struct stat entry {};
            if (::fstatat(m_dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
                ::close(m_dirFd);
                m_dirFd = -1;
                throw OutputFolderError(where + " already holds a run's outputs (" + name +
                                        "); choose another --out, or add --force to replace them");
            }
        }
    }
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
