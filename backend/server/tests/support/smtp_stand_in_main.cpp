// gx-smtp-stand-in: the tests' and the benchmark's SMTP relay as a program.
//   gx-smtp-stand-in [--port N] [--dir FOLDER] [--refuse-first N]
// Prints "listening on PORT", then writes each message it takes to FOLDER
// as {n}.eml (envelope sender and recipients in the first two lines) until
// it is stopped. --refuse-first answers the first N messages 451.
#include "smtp_stand_in.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {
volatile std::sig_atomic_t g_stop = 0;
}

int main(int argc, char **argv)
{
    unsigned short port = 0;
    std::string dir;
    int refuseFirst = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name == "--port")
            port = static_cast<unsigned short>(std::atoi(argv[i + 1]));
        else if (name == "--dir")
            dir = argv[i + 1];
        else if (name == "--refuse-first")
            refuseFirst = std::atoi(argv[i + 1]);
    }
    gx::testing::SmtpStandIn standIn([refuseFirst](int attempt) {
        return attempt <= refuseFirst ? std::string("451 4.3.0 Try again later") : std::string();
    });
    auto bound = standIn.start(port);
    if (bound == 0) {
        std::fprintf(stderr, "gx-smtp-stand-in: cannot listen on port %u\n", port);
        return 1;
    }
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::printf("listening on %u\n", bound);
    std::fflush(stdout);
    std::size_t written = 0;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto messages = standIn.messages();
        for (; written < messages.size(); ++written) {
            if (dir.empty())
                continue;
            const auto &m = messages[written];
            std::ofstream out(dir + "/" + std::to_string(written + 1) + ".eml", std::ios::binary);
            out << "X-Envelope-From: " << m.from << "\r\nX-Envelope-To:";
            for (const auto &to : m.to)
                out << " " << to;
            out << "\r\n" << m.data;
        }
    }
    standIn.stop();
    return 0;
}
