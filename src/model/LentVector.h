// A list lent for the length of one call from the thread's spare lists, given back empty with its
// room kept: the spacing walks run for every track bar of every bar a command respaces (64 track
// bars a bar at 64 tracks), and a list made anew each time cost them more in allocation than in
// measuring. A walk that runs inside another borrows another spare, so the two never share one.
#pragma once
#include <utility>
#include <vector>

template <class T>
class LentVector {
public:
    LentVector() {
        std::vector<std::vector<T>>& spares = Spares();
        if (spares.empty()) return;
        list_ = std::move(spares.back());
        spares.pop_back();
    }
    ~LentVector() {
        list_.clear();
        try {
            Spares().push_back(std::move(list_));
        } catch (...) {
            // No room to keep it: the list is freed with this one.
        }
    }
    LentVector(const LentVector&) = delete;
    LentVector& operator=(const LentVector&) = delete;

    std::vector<T>& operator*() { return list_; }
    std::vector<T>* operator->() { return &list_; }

private:
    static std::vector<std::vector<T>>& Spares() {
        thread_local std::vector<std::vector<T>> spares;
        return spares;
    }
    std::vector<T> list_;
};
