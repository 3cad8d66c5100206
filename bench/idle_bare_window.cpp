// idle_bare_window.cpp - the yardstick of the idle figures: a bare freeglut window that shows a
// changing 640 x 480 frame 30 times a second, drawn the way the runtime draws its frames.
#include <GL/freeglut.h>
#include <GL/gl.h>

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int FRAME_MS = 33; // 30 frames a second
constexpr const char* TITLE = "Bare window";

// ---------------------------------------------------------------------------------------------
// Globals (window thread only)
// ---------------------------------------------------------------------------------------------

static uint32_t pixels[WIDTH * HEIGHT]; // the frame, 0xAARRGGBB, top row first
static uint32_t frame_number = 0;       // advanced by every tick

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// One window pixel per frame pixel, the first row at the top, as the runtime presents.
static void display() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClear(GL_COLOR_BUFFER_BIT);
    glClear(GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, WIDTH, HEIGHT);
    glOrtho(0, WIDTH, HEIGHT, 0, -1, 1);
    glRasterPos2f(0, 0);
    glPixelZoom(1, -1);
    glDrawPixels(WIDTH, HEIGHT, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glutSwapBuffers();
}

// A new frame every tick: every pixel changes, as a whole page converted by capture would.
static void tick(int) {
    ++frame_number;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            pixels[y * WIDTH + x] = 0xFF000000u | ((x + frame_number) & 0xFF) << 16 |
                                    ((y + frame_number) & 0xFF) << 8 | (frame_number & 0xFF);
        }
    }
    glutPostRedisplay();
    glutTimerFunc(FRAME_MS, tick, 0);
}

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(WIDTH, HEIGHT);
    glutCreateWindow(TITLE);
    glutDisplayFunc(display);
    glutTimerFunc(FRAME_MS, tick, 0);
    glutMainLoop();
    return 0;
}
