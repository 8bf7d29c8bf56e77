/*
 * mkdtemp both picks the unique name, written over the X's in tmpl, and creates the directory.
 */
#include "support/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "kovra-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Given an error code, a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(path_, ec);
}
