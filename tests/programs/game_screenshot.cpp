// game_screenshot.cpp - saves the contents of a top-level window as a PNG file.
//
//     game_screenshot <window title> <file.png>
//
// The window is found on $DISPLAY by its title; its pixels are read with XGetImage and
// written as a 16-colour (or fewer) palette PNG when the picture has at most 256 colours,
// else as RGB. The deflate stream is made here: run-length matches with fixed Huffman codes,
// which suits screens of text on a plain background well.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Bits written least significant first, as deflate wants them.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    int count = 0;

    void put(uint32_t value, int bits) {
        buffer |= value << count;
        count += bits;
        while (count >= 8) {
            bytes.push_back(static_cast<uint8_t>(buffer));
            buffer >>= 8;
            count -= 8;
        }
    }
    // Huffman codes go in most significant bit first.
    void put_code(uint32_t code, int bits) {
        uint32_t reversed = 0;
        for (int i = 0; i < bits; ++i) reversed |= ((code >> i) & 1u) << (bits - 1 - i);
        put(reversed, bits);
    }
    void flush() {
        if (count > 0) bytes.push_back(static_cast<uint8_t>(buffer));
        buffer = 0;
        count = 0;
    }
};

// A literal or length symbol with the fixed Huffman code.
void put_symbol(BitWriter& out, int symbol) {
    if (symbol < 144) {
        out.put_code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        out.put_code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        out.put_code(symbol - 256, 7);
    } else {
        out.put_code(0xC0 + symbol - 280, 8);
    }
}

// A match of length 3 to 258 at distance 1 (the byte before repeats).
void put_run(BitWriter& out, int length) {
    static const int base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    int code = 28;
    while (base[code] > length) --code;
    put_symbol(out, 257 + code);
    out.put(static_cast<uint32_t>(length - base[code]), extra[code]);
    out.put_code(0, 5); // distance code 0: distance 1
}

uint32_t adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& data) {
    BitWriter out;
    out.bytes = {0x78, 0x01};
    out.put(1, 1); // the last block
    out.put(1, 2); // fixed Huffman codes
    size_t i = 0;
    while (i < data.size()) {
        size_t run = 0;
        while (i > 0 && i + run < data.size() && run < 258 && data[i + run] == data[i - 1]) ++run;
        if (run >= 3) {
            put_run(out, static_cast<int>(run));
            i += run;
        } else {
            put_symbol(out, data[i]);
            ++i;
        }
    }
    put_symbol(out, 256);
    out.flush();
    uint32_t check = adler32(data);
    for (int shift = 24; shift >= 0; shift -= 8) out.bytes.push_back(uint8_t(check >> shift));
    return out.bytes;
}

uint32_t crc32(const uint8_t* data, size_t length, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_be32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void put_chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    put_be32(png, static_cast<uint32_t>(data.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put_be32(png, crc32(png.data() + start, png.size() - start));
}

// PNG of width x height 0xRRGGBB pixels.
std::vector<uint8_t> encode_png(const std::vector<uint32_t>& pixels, int width, int height) {
    std::map<uint32_t, uint8_t> palette;
    for (uint32_t pixel : pixels) {
        if (palette.size() > 256) break;
        palette.emplace(pixel, 0);
    }
    bool indexed = palette.size() <= 256;
    std::vector<uint8_t> plte;
    uint8_t next = 0;
    for (auto& entry : palette) {
        entry.second = next++;
        plte.insert(plte.end(),
                    {uint8_t(entry.first >> 16), uint8_t(entry.first >> 8), uint8_t(entry.first)});
    }
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = pixels[static_cast<size_t>(y) * width + x];
            if (indexed) {
                raw.push_back(palette[pixel]);
            } else {
                raw.insert(raw.end(), {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
            }
        }
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put_be32(header, static_cast<uint32_t>(width));
    put_be32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, uint8_t(indexed ? 3 : 2), 0, 0, 0});
    put_chunk(png, "IHDR", header);
    if (indexed) put_chunk(png, "PLTE", plte);
    put_chunk(png, "IDAT", zlib_compress(raw));
    put_chunk(png, "IEND", {});
    return png;
}

// The first mapped window under root (depth first) whose name is title; 0 when none.
Window find_window(Display* display, Window root, const char* title) {
    Window parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name != nullptr &&
            std::strcmp(name, title) == 0 &&
            XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
            found = children[i];
        }
        if (name != nullptr) XFree(name);
        if (found == 0) found = find_window(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <window title> <file.png>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    Window window = find_window(display, DefaultRootWindow(display), argv[1]);
    XWindowAttributes attributes;
    if (window == 0 || !XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "no window named %s\n", argv[1]);
        return 1;
    }
    // Read the window's area from the root window: a window that reaches past the screen's
    // edge cannot be read directly. Parts off the screen stay black.
    Window root = DefaultRootWindow(display), child = 0;
    int left = 0, top = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &left, &top, &child);
    int x0 = left < 0 ? -left : 0, y0 = top < 0 ? -top : 0;
    int x1 = std::min(attributes.width, DisplayWidth(display, 0) - left);
    int y1 = std::min(attributes.height, DisplayHeight(display, 0) - top);
    if (x1 <= x0 || y1 <= y0) return 1;
    XImage* image = XGetImage(display, root, left + x0, top + y0, static_cast<unsigned>(x1 - x0),
                              static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
    if (image == nullptr) return 1;
    std::vector<uint32_t> pixels(static_cast<size_t>(attributes.width) * attributes.height, 0);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            pixels[static_cast<size_t>(y) * attributes.width + x] =
                static_cast<uint32_t>(XGetPixel(image, x - x0, y - y0)) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    std::vector<uint8_t> png = encode_png(pixels, attributes.width, attributes.height);
    FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr || std::fwrite(png.data(), 1, png.size(), file) != png.size()) return 1;
    return std::fclose(file) == 0 ? 0 : 1;
}
