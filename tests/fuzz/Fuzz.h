#pragma once

// A time budget and a seed for the fuzz programs: KAVRO_FUZZ_SECONDS (default 0.3) and
// KAVRO_FUZZ_SEED (default fixed, so a failure can be run again).
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace fuzz
{

inline std::chrono::milliseconds orcamento()
{
    const char* s = std::getenv("KAVRO_FUZZ_SECONDS");
    const double segundos = s ? std::atof(s) : 0.3;
    return std::chrono::milliseconds(static_cast<long>(segundos > 0 ? segundos * 1000 : 300));
}

inline std::uint32_t semente()
{
    const char* s = std::getenv("KAVRO_FUZZ_SEED");
    return s ? std::uint32_t(std::strtoul(s, nullptr, 10)) : 20261215u;
}

// Runs caso(rng) over and over for the budget (at least `minimo` times); the seed goes into the
// test's output so that a failure can be repeated.
template <class Caso> void repetir(Caso caso, int minimo = 200)
{
    const std::uint32_t s = semente();
    SCOPED_TRACE("KAVRO_FUZZ_SEED=" + std::to_string(s));
    std::mt19937 rng(s);
    const auto fim = std::chrono::steady_clock::now() + orcamento();
    for (int i = 0; i < minimo || std::chrono::steady_clock::now() < fim; ++i) {
        caso(rng);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

inline std::string bytesAleatorios(std::mt19937& rng, size_t maximo)
{
    std::string s(std::uniform_int_distribution<size_t>(0, maximo)(rng), '\0');
    for (char& c : s)
        c = char(rng());
    return s;
}

} // namespace fuzz
