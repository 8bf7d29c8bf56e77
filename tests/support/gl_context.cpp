/*
 * Opens a hidden window with an OpenGL 2.1 compatibility context for tests. Each failing step
 * stores its cause in reason_ and returns early, so the destructor checks what was reached and
 * releases it in reverse: context, window, video subsystem.
 */
#include "support/gl_context.h"

#include <SDL.h>

#include <cstdlib>

GLTestContext::GLTestContext()
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        reason_ = "no display";
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason_ = std::string("SDL video: ") + SDL_GetError();
        return;
    }
    sdl_started_ = true;
    // SDL applies these attributes when the window and context are created, so they have to be set
    // before SDL_CreateWindow and after video has started.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* window = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        reason_ = std::string("SDL window: ") + SDL_GetError();
        return;
    }
    window_ = window;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        reason_ = std::string("OpenGL context: ") + SDL_GetError();
        return;
    }
    context_ = context;
}

GLTestContext::~GLTestContext()
{
    if (context_)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_)
        SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    if (sdl_started_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
