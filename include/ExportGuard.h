// The one guard of exported functions: runs the call and turns any exception into a result code, so that
// no exception crosses a bundle boundary.
#pragma once

template <typename Call> int Guarded(int onFailure, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return onFailure;
    }
}
