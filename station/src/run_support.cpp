#include "kvo/station/run_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "KeyNode.h"
#include "kvo/base/keytree_json.h"
#include "kvo/station/config_check.h"
#include "kvo/station/models.h"
#include "kvo/station/run_output.h"
#include "kvo/station/text.h"
#include "kvo/win/settings.h"

namespace kvo::station {

namespace {

std::string joined(const std::string& where, const CKeyNode& node) {
    // A name from the user's file: escaped and bounded before any message shows it.
    const std::string name = printable(std::wstring_view(node.GetName()));
    return where.empty() ? name : where + "/" + name;
}

// The reader's message in the user's words: where in the file and what
// was expected, without the parser's own prefixes.
std::string keyTreeErrorWords(std::string text, const std::string& path) {
    for (const std::string& prefix : {path + ": ", std::string("key tree: ")})
        if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    const std::string malformed = "malformed JSON: ";
    if (text.rfind(malformed, 0) != 0) return text;
    text.erase(0, malformed.size());
    // "[json.exception.parse_error.101] parse error at line 2, column 1:
    // syntax error while parsing object key - unexpected end of input; ..."
    const std::size_t at = text.find("at line ");
    const std::size_t colon = at == std::string::npos ? at : text.find(": ", at);
    if (colon == std::string::npos) {
        const std::size_t tag = text.find("] ");
        return text.rfind("[json.", 0) == 0 && tag != std::string::npos ? text.substr(tag + 2) : text;
    }
    std::string what = text.substr(colon + 2);
    const std::size_t dash = what.find(" - ");
    if (what.rfind("syntax error", 0) == 0 && dash != std::string::npos) what.erase(0, dash + 3);
    return text.substr(at + 3, colon - at - 3) + ": " + what;
}

}  // namespace

std::optional<std::string> methodModel(const CKeyNode& method) {
    // The method's own node or one per subdevice class below it.
    std::vector<const CKeyNode*> nodes{&method};
    for (int i = 0; i < method.GetChildCount(); ++i) nodes.push_back(method.GetChild(i));
    for (const CKeyNode* node : nodes) {
        std::wstring name;
        if (!node || !node->GetValue(L"ClassName", &name)) continue;
        const std::string text = narrow(name);
        const std::size_t cut = text.find('_');
        if (cut == std::string::npos || cut == 0) continue;
        std::string model = text.substr(0, cut);
        for (char& c : model) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return model;
    }
    return std::nullopt;
}

std::unique_ptr<CKeyNode> readKeyTreeFile(const std::string& path, const std::string& what) {
    const std::string head = "cannot read the " + what + " " + printable(path) + ": ";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw std::runtime_error(head + std::generic_category().message(errno));
    ::close(fd);
    try {
        return kvo::base::loadKeyTreeFile(path);
    } catch (const std::exception& error) {
        // The parser quotes what it read: the file's bytes.
        throw std::runtime_error(head + printableLine(keyTreeErrorWords(error.what(), path)));
    }
}

std::unique_ptr<CKeyNode> readMethodFile(const std::string& path, const std::string& model) {
    std::unique_ptr<CKeyNode> method = readKeyTreeFile(path, "method");
    // Each of its keys would be refused in turn: said once as what it is.
    if (isConfigurationTree(*method))
        throw std::runtime_error("cannot use the method " + printable(path) + ": this is a configuration, not a method");
    // Another model's method (its class names say whose) would be refused
    // key by key, or taken in part: said as what it is.
    const std::optional<std::string> owner = methodModel(*method);
    if (owner && *owner != model && findModelProfile(*owner))
        throw std::runtime_error("cannot use the method " + printable(path) + ": this is a method of " + *owner + ", not of " +
                                 model);
    return method;
}

std::string onTarget(RunTarget target, const std::string& described) {
    return (target == RunTarget::Demo ? "in " : "on ") + described;
}

std::string linkFailureWords(unsigned long systemError) {
    switch (systemError) {
    case 10061: return "connection refused (nothing listens there)";
    case 10060: return "timed out (no answer)";
    case 10065: return "no route to the host";
    case 10051: return "the network is unreachable";
    case 10050: return "the network is down";
    case 10054: return "connection reset by the instrument";
    case 10053: return "connection aborted";
    case 10049: return "the address is not available";
    case 2: return "no such serial device";
    case 5: return "access to the serial device denied";
    default: break;
    }
    return "system error " + std::to_string(systemError);
}

bool isConnectFailure(unsigned long systemError) {
    switch (systemError) {
    case 10061:
    case 10060:
    case 10065:
    case 10051:
    case 10050:
    case 10049:
    case 2:
    case 5: return true;
    default: return false;
    }
}

std::vector<std::string> keyTreeMismatches(const CKeyNode& file, const CKeyNode& module, const std::string& where) {
    std::vector<std::string> found;
    for (int i = 0; i < module.GetChildCount(); ++i) {
        const CKeyNode& want = *module.GetChild(i);
        const std::string key = joined(where, want);
        const CKeyNode* have = file.FindChild(want.GetName());
        if (!have) {
            found.push_back(key + " is missing");
            continue;
        }
        if (want.HasValue() && !valueReadableAs(have->GetKind(), want.GetKind())) {
            found.push_back(key + " holds " + valueKindText(have->GetKind()) + ", the module keeps " +
                            valueKindText(want.GetKind()));
        } else if (want.GetKind() == CKeyNode::Kind::Bytes) {
            const std::size_t haveBytes = have->GetBytesValue()->size(), wantBytes = want.GetBytesValue()->size();
            if (haveBytes != wantBytes)
                found.push_back(key + " holds " + std::to_string(haveBytes) + " bytes, the module keeps " +
                                std::to_string(wantBytes));
        }
        auto deeper = keyTreeMismatches(*have, want, key);
        found.insert(found.end(), deeper.begin(), deeper.end());
    }
    for (int i = 0; i < file.GetChildCount(); ++i) {
        const CKeyNode& extra = *file.GetChild(i);
        if (!module.FindChild(extra.GetName()))
            found.push_back(joined(where, extra) + " is not a key the module knows");
    }
    return found;
}

std::optional<int> comPortFor(const std::string& device) {
    std::optional<int> firstFree;
    for (int n = 1; n <= 255; ++n) {
        const auto mapped = kvo::win::setting("KVO_COM" + std::to_string(n));
        if (mapped && *mapped == device) return n;
        if ((!mapped || mapped->empty()) && !firstFree) firstFree = n;
    }
    return firstFree;
}

std::size_t placesInRun(double rate, double seconds) {
    if (!(rate > 0.0) || !(seconds > 0.0)) return 0;
    // A length of whole periods has its last place a period before the end,
    // whatever the rounding of the product.
    return static_cast<std::size_t>(std::ceil(seconds * rate - 1e-6));
}

std::string channelLossText(const std::string& name, std::size_t missing, std::size_t gaps, double periodSeconds,
                            const char* what) {
    std::string text = name + " " + std::to_string(missing) + " " + what;
    if (periodSeconds > 0.0)
        text += " (" + formatNumber(std::round(static_cast<double>(missing) * periodSeconds * 1000.0) / 1000.0) + " s)";
    text += " in " + std::to_string(gaps) + (gaps == 1 ? " gap" : " gaps");
    return text;
}


// ---- link outages -----------------------------------------------------------------------

namespace {

// The runtime's codes (kvo/sdk/device_link.h, Pipe.h).
constexpr long kNoReplyCode = 1044;
constexpr long kBackCode = 1046;
constexpr long kSentAgainCode = 1047;  // also a pipe's missing configuration, at error severity
constexpr long kNotSentAgainCode = 1048;
constexpr long kWarningSeverity = 5;

}  // namespace

LinkOutages::Report LinkOutages::classify(long code, long severity) {
    if (code < 1040 || code > 1049) return Report::None;
    if (code == kBackCode) return Report::Back;
    if (code == kNoReplyCode) return Report::NoReply;
    if ((code == kSentAgainCode || code == kNotSentAgainCode) && severity == kWarningSeverity) return Report::None;
    return Report::Lost;
}

LinkOutages::Report LinkOutages::kindOf(long code, long severity) const {
    if (std::find(m_pipeLossCodes.begin(), m_pipeLossCodes.end(), code) != m_pipeLossCodes.end()) return Report::Lost;
    return classify(code, severity);
}

bool LinkOutages::open(double seconds, bool counted) {
    if (counted && m_lastEnd >= 0.0 && seconds - m_lastEnd < kLinkLossGraceSeconds) {
        // The same outage goes on: a link back for a moment is not a new loss.
        m_down -= m_lastEnd - m_lastStart;
        m_start = m_lastStart;
        m_counted = true;
        m_lastEnd = -1.0;
        return false;
    }
    m_start = seconds;
    m_counted = counted;
    if (counted) ++m_losses;
    return counted;
}

void LinkOutages::close(double seconds) {
    if (m_start < 0.0) return;
    if (m_counted) {
        m_down += std::max(0.0, seconds - m_start);
        m_lastStart = m_start;
        m_lastEnd = seconds;
    } else {
        ++m_missedReplies;
    }
    m_start = -1.0;
    m_counted = false;
}

bool LinkOutages::report(double seconds, long code, long severity, const std::string& text, double lastData) {
    const Report kind = kindOf(code, severity);
    switch (kind) {
    case Report::None: return false;
    case Report::Back:
        m_lastBack = std::max(m_lastBack, seconds);
        if (m_backEnds || m_refusedSince >= 0.0) close(seconds);
        return false;
    case Report::NoReply:
    case Report::Lost: {
        m_lastLoss = seconds;
        m_lastText = text;
        if (m_start >= 0.0 && m_counted) return false;  // a failed reconnection of the same outage
        if (m_start >= 0.0) {
            // A missed reply the link's loss followed: an outage from the reply on.
            if (kind == Report::NoReply) return false;
            const double since = m_start;
            m_start = -1.0;
            return open(since, true);
        }
        if (kind == Report::Lost) return open(lastData >= 0.0 && lastData < seconds ? lastData : seconds, true);
        return open(seconds, false);
    }
    }
    return false;
}

void LinkOutages::methodRefused(double seconds, bool refused) {
    if (!refused) {
        m_refusedSince = -1.0;
        return;
    }
    if (m_refusedSince < 0.0) m_refusedSince = seconds;
    // Told after the link's return: the outage ended with it.
    if (m_start >= 0.0 && m_counted && m_lastBack >= m_start) close(m_lastBack);
}

void LinkOutages::data(double seconds) {
    // Samples measured before the loss may still be read just after it is
    // reported; a link that came back brings new ones only after a reconnect.
    if (m_start < 0.0) return;
    if (m_counted && seconds < m_lastLoss + kLinkLossGraceSeconds) return;
    if (!m_counted && seconds < m_start) return;
    close(seconds);
}

bool LinkOutages::tick(double now) {
    if (m_start < 0.0 || m_counted || now - m_start < kMissedReplySeconds) return false;
    const double since = m_start;
    m_start = -1.0;
    return open(since, true);
}

void LinkOutages::beforeRun(double seconds, long code, long severity, const std::string& text) {
    switch (kindOf(code, severity)) {
    case Report::Lost: m_lossBeforeRun = Loss{seconds, code, severity, text}; break;
    case Report::Back: m_lossBeforeRun.reset(); break;
    case Report::NoReply:
    case Report::None: break;
    }
}

bool LinkOutages::runStarted(double zero, double lastData) {
    if (m_runStarted) return false;
    m_runStarted = true;
    std::optional<Loss> loss = std::move(m_lossBeforeRun);
    m_lossBeforeRun.reset();
    // Data measured after the loss came over a link that was back.
    if (!loss || lastData >= loss->seconds + kLinkLossGraceSeconds) return false;
    return report(zero, loss->code, loss->severity, loss->text);
}

double LinkOutages::downSeconds(double end) const {
    return m_down + (m_start >= 0.0 && m_counted ? std::max(0.0, end - m_start) : 0.0);
}

}  // namespace kvo::station
