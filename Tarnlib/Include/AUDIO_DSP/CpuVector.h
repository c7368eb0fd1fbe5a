// The vector instruction sets of the processor the program runs on, asked once (x86-64 with
// GCC or Clang; elsewhere none): the signal processing takes its wider forms where they are.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)

inline bool CpuHasAvx()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}

inline bool CpuHasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

inline bool CpuHasAvx2Fma()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return CpuHasAvx2() && __builtin_cpu_supports("fma") != 0;
    }();
    return has;
}
#endif
