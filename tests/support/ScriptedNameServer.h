#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace pinpost::testsupport {

// A DNS server on 127.0.0.1 (UDP, port chosen by the system) that gives every A question one
// answer, or answers "no such name", or never answers. Names holding `silentFor` (when not
// empty) are never answered whatever the mode: a name server that times out on some names only.
// Other questions (AAAA) get an answer with no records.
class ScriptedNameServer {
public:
    enum class Mode { Answer, NoSuchName, Silent };

    explicit ScriptedNameServer(Mode mode, std::uint32_t address = 0, std::string silentFor = {});
    ~ScriptedNameServer();
    ScriptedNameServer(const ScriptedNameServer&) = delete;
    ScriptedNameServer& operator=(const ScriptedNameServer&) = delete;

    std::string Servers() const { return "127.0.0.1:" + std::to_string(m_port); }
    int Questions() const { return m_questions.load(); }
    // Questions left unanswered because the name holds `silentFor`.
    int Ignored() const { return m_ignored.load(); }

private:
    void Serve();
    std::string Reply(const unsigned char* query, std::size_t size) const;

    Mode m_mode;
    std::uint32_t m_address;
    std::string m_silentFor;
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_questions{0};
    std::atomic<int> m_ignored{0};
    std::thread m_thread;
};

} // namespace pinpost::testsupport
