#pragma once
// The measurement periods sent to one channel since the unit last acknowledged one, in the
// order they were first sent, as the period fields its readings would report: until an
// answer comes (or a reading shows one) the unit may hold any of them (a break or a lost
// reply leaves a period taken and unanswered). A few are kept; past that the channel holds
// one of too many to tell by.
#include <array>
#include <cstdint>

class PeriodsSent {
public:
    void Add(int32_t field) {
        if (field < 0 || Has(field)) return;
        if (count_ < kKept) fields_[count_++] = field;
        else overflow_ = true;
    }
    bool Has(int32_t field) const {
        for (int i = 0; i < count_; ++i)
            if (fields_[i] == field) return true;
        return false;
    }
    bool Any() const { return count_ > 0 || overflow_; }
    // The unit showed field in its readings: it took that one, so it holds none sent before
    // it any more; those sent after it it may still take.
    void TakenUpTo(int32_t field) {
        int at = -1;
        for (int i = 0; i < count_; ++i)
            if (fields_[i] == field) at = i;
        if (at < 0) return;
        for (int i = at + 1; i < count_; ++i) fields_[i - at - 1] = fields_[i];
        count_ -= at + 1;
    }
    // More were sent than are kept: a period none of them shows tells nothing.
    bool Overflowed() const { return overflow_; }
    void Clear() {
        count_ = 0;
        overflow_ = false;
    }

private:
    static constexpr int kKept = 4;
    std::array<int32_t, kKept> fields_{};
    int count_ = 0;
    bool overflow_ = false;
};
