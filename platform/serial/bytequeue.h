// A first-in first-out queue of bytes with a fixed capacity, kept in one block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tv::serial {

class ByteQueue {
public:
    explicit ByteQueue(size_t capacity = 0) : buf_(capacity) {}
    size_t Capacity() const { return buf_.size(); }
    void SetCapacity(size_t capacity) {  // discards the contents
        buf_.assign(capacity, 0);
        head_ = count_ = 0;
    }
    size_t Size() const { return count_; }
    size_t Room() const { return buf_.size() - count_; }
    bool Empty() const { return count_ == 0; }
    bool Full() const { return count_ == buf_.size(); }
    void Clear() { head_ = count_ = 0; }

    bool Push(uint8_t b) {
        if (Full()) return false;
        buf_[(head_ + count_) % buf_.size()] = b;
        ++count_;
        return true;
    }
    // Appends as much of data as fits; returns the number taken.
    size_t Push(const uint8_t* data, size_t n) {
        if (n > Room()) n = Room();
        for (size_t done = 0; done < n;) {
            size_t tail = (head_ + count_) % buf_.size();
            size_t run = buf_.size() - tail;
            if (run > n - done) run = n - done;
            std::memcpy(&buf_[tail], data + done, run);
            count_ += run;
            done += run;
        }
        return n;
    }
    uint8_t Front() const { return buf_[head_]; }
    uint8_t At(size_t i) const { return buf_[(head_ + i) % buf_.size()]; }
    uint8_t Pop() {
        uint8_t b = buf_[head_];
        head_ = (head_ + 1) % buf_.size();
        --count_;
        return b;
    }
    // Takes up to max bytes; returns the number taken.
    size_t Pop(uint8_t* out, size_t max) {
        size_t n = max < count_ ? max : count_;
        for (size_t done = 0; done < n;) {
            size_t run = buf_.size() - head_;
            if (run > n - done) run = n - done;
            std::memcpy(out + done, &buf_[head_], run);
            head_ = (head_ + run) % buf_.size();
            count_ -= run;
            done += run;
        }
        return n;
    }
    // The first contiguous run of waiting bytes, for writing them out without a copy.
    const uint8_t* FrontRun(size_t& n) const {
        n = buf_.size() - head_;
        if (n > count_) n = count_;
        return buf_.data() + head_;
    }
    void Drop(size_t n) {
        if (n > count_) n = count_;
        head_ = (head_ + n) % (buf_.empty() ? 1 : buf_.size());
        count_ -= n;
    }

private:
    std::vector<uint8_t> buf_;
    size_t head_ = 0, count_ = 0;
};

}  // namespace tv::serial
