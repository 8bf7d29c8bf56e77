/*
 * Installs an SDL event filter that blocks focus changes, then pushes one marked focus gain that
 * the filter lets through.
 */
#include "support/window_focus.h"

#include <SDL2/SDL.h>

namespace {

// Marks the one focus event KeepWindowFocus hands over itself.
constexpr Sint32 kHandedFocus = 0x464f4355;

// SDL drops an event when this returns 0: each focus loss, and a gain whose data1 lacks the mark.
int DropFocusEvents(void*, SDL_Event* event)
{
    if (event->type == SDL_WINDOWEVENT && (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                                           event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED))
        return event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED && event->window.data1 == kHandedFocus;
    return 1;
}

}  // namespace

void KeepWindowFocus()
{
    SDL_SetEventFilter(DropFocusEvents, nullptr);
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    // SDL_PushEvent runs the filter too, so without the mark this event would be dropped.
    event.window.data1 = kHandedFocus;
    SDL_PushEvent(&event);
}
