// ComputeResponse and SumCurve run on every drag step: they must not allocate. This file replaces
// the global allocation functions for its test program and counts calls inside a window.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/response/KTVEQ.h"
#include "core/response/ResponseTestSupport.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void* Allocate(std::size_t size) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_counting) ++g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (g_counting) ++g_allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(AllocationTest, ResponseAndSumAllocateNothing) {
    CKTVEQ sets[] = {CKTVEQ(EqSetKind::Mic), CKTVEQ(EqSetKind::Effect), CKTVEQ(EqSetKind::Subwoofer)};
    for (CKTVEQ& set : sets) {
        set.SetGraphSize(TestPlot());
        set.GetBand(0).SetGainIndex(360);
        set.GetBand(1).SetType(FILTER_LOW_SHELF);
        set.GetBand(1).SetGainIndex(240);
        set.GetBand(2).SetType(FILTER_HIGH_SHELF);
        set.GetBand(2).SetGainIndex(390);
        set.HighPass().SetFamily(FAMILY_BESSEL, true);
        set.HighPass().SetFrequency(80, true);
        set.LowPass().SetFamily(FAMILY_BESSEL, true);
        set.LowPass().SetSlope(SLOPE_48, true);
        set.LowPass().SetFrequency(9000, true);
    }
    CFilter probe; // the first computation sets up shared tables
    probe.ComputeResponse();

    g_allocations = 0;
    g_counting = true;
    for (CKTVEQ& set : sets) {
        for (int i = 0; i < set.GetSize(); ++i) set.GetBand(i).ComputeResponse();
        set.SumCurve();
    }
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);

    // The window does count: a text allocates.
    g_counting = true;
    const std::string text = sets[0].GetBand(0).LabelText() + std::string(64, 'x');
    g_counting = false;
    EXPECT_GT(g_allocations.load(), 0);
}

} // namespace
