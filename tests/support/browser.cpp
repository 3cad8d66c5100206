// browser.cpp - the web page's end-to-end support: its server, the browser's driver process and
// the canvas's pixels read back from the driver's PNG shots.
#include "support/browser.h"

#include <zlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int SERVER_START_MS = 30000;
constexpr int BROWSER_START_MS = 90000; // Chromium's first start on a loaded machine

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

int64_t now_ms() {
    // Steady time, so a deadline is not moved when the wall clock is set; only differences between
    // two values mean anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads what the driver writes until a whole line is there or deadline (steady ms) passes.
bool read_line(Browser* browser, std::string* line, int64_t deadline) {
    // Looks at what is already buffered before polling, so a line that came in with an earlier
    // read is returned at once; anything after the first newline stays in pending for the next
    // call.
    for (;;) {
        size_t end = browser->pending.find('\n');
        if (end != std::string::npos) {
            *line = browser->pending.substr(0, end);
            browser->pending.erase(0, end + 1);
            return true;
        }
        // Recomputed on each pass, so several partial reads together still wait no longer than the
        // one deadline.
        int64_t left = deadline - now_ms();
        if (left <= 0) return false;
        pollfd p{browser->from_driver, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        // An interrupted poll is tried again with the time that is left.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[4096];
        ssize_t n = read(browser->from_driver, buffer, sizeof buffer);
        // Zero means the driver closed its output, which happens when it has ended; that is
        // treated like a timeout.
        if (n <= 0) return false;
        browser->pending.append(buffer, static_cast<size_t>(n));
    }
}

// Reads the answer line; true for "ok".
bool read_answer(Browser* browser, int64_t deadline) {
    std::string line;
    if (!read_line(browser, &line, deadline)) {
        browser->answer = "the browser's driver gave no answer in time";
        return false;
    }
    // "ok" gives an empty result, and "ok 42" gives "42"; on failure the whole line is kept as the
    // reason.
    bool ok = line.rfind("ok", 0) == 0;
    browser->answer = line.size() > 3 ? line.substr(3) : "";
    if (!ok) browser->answer = line;
    return ok;
}

// Reads four bytes from at, most significant first, so bytes 00 00 05 00 give 1280; the caller
// must make sure at + 4 is within bytes.
uint32_t big_endian(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Predicts from left a, above b and upper-left c whichever is closest to a + b - c, with ties
// going to a and then to b. For example, a=10, b=20, c=15 gives p=15 and distances 5, 5, 0, so c.
int paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

} // namespace

// browser_stop returns at once when pid is -1, so a browser that never started or was already
// stopped costs nothing here.
Browser::~Browser() {
    browser_stop(this);
}

std::string web_site_folder() {
    const char* site = std::getenv("HD_WEB_SITE");
    // An empty variable counts as unset.
    return site != nullptr && *site != '\0' ? site : HD_SOURCE_DIR "/build-web/site";
}

std::string web_fault_site_folder() {
    const char* site = std::getenv("HD_WEB_FAULT_SITE");
    return site != nullptr && *site != '\0' ? site : HD_SOURCE_DIR "/build-web/fault-site";
}

bool web_server_start(WebServer* server, const std::string& folder, bool isolation) {
    // Port 0: the server takes a free one and says which.
    std::vector<std::string> argv = {
        "/usr/bin/python3", HD_SOURCE_DIR "/tools/serve_web.py", "--root", folder, "--port", "0"};
    if (!isolation) argv.push_back("--no-isolation");
    if (!child_start(&server->child, argv)) return false;
    const std::string said = "Serving on ";
    std::string out;
    bool serving = wait_until(
        [&] {
            out = child_stdout(&server->child);
            return out.find('\n') != std::string::npos || !child_running(&server->child);
        },
        SERVER_START_MS);
    // A server that printed its line and then ended is not serving, hence the second check of
    // child_running.
    if (!serving || out.rfind(said, 0) != 0 || !child_running(&server->child)) return false;
    server->url = out.substr(said.size(), out.find('\n') - said.size());
    return true;
}

bool browser_start(Browser* browser) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0) return false;
    if (pipe(from_child) != 0) {
        close(to_child[0]);
        close(to_child[1]);
        return false;
    }
    // mkdtemp replaces the Xs with a unique name and creates the folder, which every shot command
    // then names.
    char folder[] = "/tmp/hd-shots-XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    browser->shot_path = std::string(folder) + "/shot.png";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(to_child[0], STDIN_FILENO);
        dup2(from_child[1], STDOUT_FILENO);
        // The child closes its own copy of the write end too; otherwise the driver would never see
        // end of input when this process closes to_driver.
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
        // Its own process group, so that a test that dies takes no browser with it unseen
        // and browser_stop can end the whole browser.
        setpgid(0, 0);
        execl("/usr/bin/python3", "python3", HD_SOURCE_DIR "/tests/support/browser_driver.py",
              static_cast<char*>(nullptr));
        // Only reached when execl failed; the parent then reads end of output instead of an
        // answer.
        _exit(127);
    }
    // The parent drops the ends it does not use, so a read returns 0 once the driver has ended.
    close(to_child[0]);
    close(from_child[1]);
    if (pid < 0) {
        close(to_child[1]);
        close(from_child[0]);
        return false;
    }
    signal(SIGPIPE, SIG_IGN); // a driver that died answers no command; it does not end the test
    browser->pid = pid;
    browser->to_driver = to_child[1];
    browser->from_driver = from_child[0];
    // The driver's first line is its ready answer, so one read covers the whole start of the
    // browser.
    return read_answer(browser, now_ms() + BROWSER_START_MS);
}

bool browser_command(Browser* browser, const std::string& line, int timeout_ms) {
    if (browser->pid < 0) {
        browser->answer = "no browser";
        return false;
    }
    std::string text = line + "\n";
    // A short write is treated like a failed one.
    if (write(browser->to_driver, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        browser->answer = "the browser's driver has gone";
        return false;
    }
    return read_answer(browser, now_ms() + timeout_ms);
}

std::string browser_eval(Browser* browser, const std::string& expression) {
    // Empty both on failure and for an "ok" with no result, so an empty return alone does not tell
    // the two apart.
    return browser_command(browser, "eval " + expression) ? browser->answer : "";
}

bool browser_shot(Browser* browser, std::vector<uint32_t>* pixels, int* width, int* height) {
    if (!browser_command(browser, "shot " + browser->shot_path)) return false;
    // A missing shot file reads as no bytes, which png_decode rejects as shorter than 33.
    std::ifstream file(browser->shot_path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return png_decode(bytes, pixels, width, height);
}

WindowRows browser_rows(Browser* browser) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!browser_shot(browser, &pixels, &width, &height)) {
        WindowRows s;
        // Only the fault is set; the reason comes from the failed command.
        s.fault = "no shot: " + browser->answer;
        return s;
    }
    return window_rows_of(pixels, width, height);
}

void browser_stop(Browser* browser) {
    // Sending quit and closing the driver's input both tell it to finish.
    if (browser->pid < 0) return;
    const std::string quit = "quit\n";
    (void)!write(browser->to_driver, quit.data(), quit.size());
    close(browser->to_driver);
    // The driver closes the browser and its folder; one that does not in time is ended with
    // everything it started.
    int64_t deadline = now_ms() + 20000;
    int status = 0;
    // Polls for the driver's end every 20 ms rather than blocking, so the 20 s deadline can be
    // kept.
    while (waitpid(browser->pid, &status, WNOHANG) == 0) {
        if (now_ms() >= deadline) {
            // A negative pid names the process group; setpgid in the child made the driver its
            // leader, so this ends the browser that the driver started as well.
            kill(-browser->pid, SIGKILL);
            waitpid(browser->pid, &status, 0);
            break;
        }
        // A poll of no descriptors serves as a 20 ms sleep.
        pollfd none{-1, 0, 0};
        poll(&none, 0, 20);
    }
    close(browser->from_driver);
    std::error_code ignored;
    // Removes the folder that mkdtemp made, whatever shots are still in it.
    std::filesystem::remove_all(std::filesystem::path(browser->shot_path).parent_path(), ignored);
    browser->pid = -1;
}

bool png_decode(const std::string& bytes, std::vector<uint32_t>* pixels, int* width, int* height) {
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    // 33 bytes is the 8-byte signature plus one IHDR chunk (4 length, 4 type, 13 data, 4 CRC).
    if (bytes.size() < 33 || bytes.compare(0, 8, signature, 8) != 0) return false;
    std::string compressed, palette;
    uint32_t w = 0, h = 0;
    int depth = 0, type = -1, interlace = 0;
    // Each chunk is length, type, data and CRC, 12 bytes besides its data. The CRC is not checked,
    // and chunk kinds other than IHDR, PLTE and IDAT are skipped.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        uint32_t length = big_endian(bytes, at);
        if (at + 12 + length > bytes.size()) return false;
        std::string kind = bytes.substr(at + 4, 4);
        const size_t data = at + 8;
        if (kind == "IHDR") {
            w = big_endian(bytes, data);
            h = big_endian(bytes, data + 4);
            depth = static_cast<unsigned char>(bytes[data + 8]);
            type = static_cast<unsigned char>(bytes[data + 9]);
            interlace = static_cast<unsigned char>(bytes[data + 12]);
        } else if (kind == "PLTE") {
            palette = bytes.substr(data, length);
        } else if (kind == "IDAT") {
            // The IDAT chunks together make one zlib stream.
            compressed += bytes.substr(data, length);
        }
        at += 12 + length;
    }
    // Unknown types fall to 4 here but are rejected on the next line.
    const int channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : 4;
    if (depth != 8 || interlace != 0 || w == 0 || h == 0 || w > 16384 || h > 16384 ||
        (type != 0 && type != 2 && type != 3 && type != 4 && type != 6))
        return false;
    // Bytes per row without its filter byte: a 1280-wide RGBA row is 5120 bytes, stored as 5121.
    const size_t stride = static_cast<size_t>(w) * channels;
    std::vector<unsigned char> raw((stride + 1) * h);
    uLongf size = static_cast<uLongf>(raw.size());
    // The stream must fill raw exactly; a shorter one leaves size smaller, and a longer one makes
    // uncompress fail.
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                   static_cast<uLong>(compressed.size())) != Z_OK ||
        size != raw.size())
        return false;
    // Undo each row's filter in place; the row above is already undone.
    for (size_t y = 0; y < h; ++y) {
        // Row points past its filter byte, which row[-1] then reads.
        unsigned char* row = &raw[y * (stride + 1) + 1];
        const unsigned char* above = y > 0 ? &raw[(y - 1) * (stride + 1) + 1] : nullptr;
        const int filter = row[-1];
        for (size_t i = 0; i < stride; ++i) {
            // The same channel of the pixel to the left, above, and above-left, each 0 off the
            // image's left or top edge.
            int a = i >= static_cast<size_t>(channels) ? row[i - channels] : 0;
            int b = above != nullptr ? above[i] : 0;
            int c =
                above != nullptr && i >= static_cast<size_t>(channels) ? above[i - channels] : 0;
            // Filters 0 to 4 are none, sub, up, average (rounded down) and Paeth; any other byte
            // rejects the image.
            int add = filter == 0   ? 0
                      : filter == 1 ? a
                      : filter == 2 ? b
                      : filter == 3 ? (a + b) / 2
                      : filter == 4 ? paeth(a, b, c)
                                    : -1;
            if (add < 0) return false;
            // The sum wraps modulo 256: 250 + 10 stores 4.
            row[i] = static_cast<unsigned char>(row[i] + add);
        }
    }
    pixels->assign(static_cast<size_t>(w) * h, 0);
    for (size_t y = 0; y < h; ++y) {
        const unsigned char* row = &raw[y * (stride + 1) + 1];
        for (size_t x = 0; x < w; ++x) {
            const unsigned char* p = row + x * channels;
            // Grey types copy the one value to all three channels; alpha in types 4 and 6 is never
            // read.
            uint32_t r = p[0], g = p[0], b = p[0];
            if (type == 2 || type == 6) {
                g = p[1];
                b = p[2];
            } else if (type == 3) {
                // The index must have a whole red, green and blue triple in the palette.
                if (static_cast<size_t>(p[0]) * 3 + 2 >= palette.size()) return false;
                r = static_cast<unsigned char>(palette[p[0] * 3]);
                g = static_cast<unsigned char>(palette[p[0] * 3 + 1]);
                b = static_cast<unsigned char>(palette[p[0] * 3 + 2]);
            }
            (*pixels)[y * w + x] = r << 16 | g << 8 | b;
        }
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}
