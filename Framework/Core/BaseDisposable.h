// The dispose pattern: Dispose() releases managed and unmanaged resources once;
// Dispose(true) (the destructor's path) releases only the unmanaged ones. C++ cannot call an
// override from the base destructor, so a derived class that owns unmanaged resources calls
// Dispose(true) from its own destructor.
#pragma once

namespace QK {

class BaseDisposable {
public:
    virtual ~BaseDisposable() = default;

    virtual void Dispose() { Dispose(false); }
    virtual void DisposeUnmanaged() {}
    virtual void DisposeManaged() {}

    void Dispose(bool isDestruct) {
        if (disposed) return;
        disposed = true;
        if (!isDestruct) DisposeManaged();
        DisposeUnmanaged();
    }
    bool IsDisposed() const { return disposed; }

protected:
    bool disposed = false;
};

}  // namespace QK
