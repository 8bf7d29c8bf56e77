// A hidden SDL window with a compatibility-profile OpenGL context, current for the life of
// the object, for tests that upload textures and read them back. Without a display (or
// without OpenGL) the object is not ready and the test skips:
//
//     GLTestContext gl;
//     if (!gl.ready()) GTEST_SKIP() << gl.reason();
#pragma once

#include <string>

class GLTestContext {
public:
    GLTestContext();
    ~GLTestContext();
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    bool ready() const { return context_ != nullptr; }
    const std::string& reason() const { return reason_; }

private:
    void* window_ = nullptr;
    void* context_ = nullptr;
    bool sdl_started_ = false;
    std::string reason_;
};
