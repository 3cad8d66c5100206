// capture_sdl.cpp - SDL2's blit of a 16-colour page, the yardstick of capture_bench where SDL2
// is found (the Windows build has none).
#include "runtime/screen/screen.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// SDL2 converting the same 16-colour page to ARGB8888 through its palette.
static void sdl_blit_mode12(benchmark::State& state) {
    SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, WIDTH, HEIGHT, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* frame =
        SDL_CreateRGBSurfaceWithFormat(0, WIDTH, HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Color colours[16];
    for (int i = 0; i < 16; i++) {
        uint32_t c = palette_256[i];
        colours[i] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255};
    }
    SDL_SetPaletteColors(page->format->palette, colours, 0, 16);
    auto* pixels = static_cast<uint8_t*>(page->pixels);
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++)
            pixels[y * page->pitch + x] = static_cast<uint8_t>(((y * WIDTH + x) / 3) % 16);
    for (auto _ : state) {
        pixels[(HEIGHT - 1) * page->pitch + WIDTH - 1] ^= 1;
        SDL_BlitSurface(page, nullptr, frame, nullptr);
        benchmark::DoNotOptimize(frame->pixels);
    }
    SDL_FreeSurface(frame);
    SDL_FreeSurface(page);
}
BENCHMARK(sdl_blit_mode12);
