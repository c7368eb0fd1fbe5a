// The headers every test program includes, parsed once per test program: GoogleTest and the
// standard library parts the tests use most. hvk_library_tests makes this the precompiled
// header of each test program (with HvkQt.h before it where the library uses Qt).
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
