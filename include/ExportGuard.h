// The one guard of exported functions: runs the call and turns any exception into the export's failure
// answer (a result code, a null list block ...), so that no exception crosses a bundle boundary.
#pragma once

template <typename Result, typename Call> Result Guarded(Result onFailure, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return onFailure;
    }
}
