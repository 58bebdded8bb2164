#pragma once
// Libraries that only some runs need (SMB browsing, the print system, ODBC), opened on
// first use instead of at program start, so that a start that never browses, prints or
// reaches an SQL server does not pay for loading them and everything they pull in.
//
// A user declares a table of the entry points it calls, typed from the library's own
// header, and resolves it once:
//
//   struct CupsApi {
//       decltype(&cupsServer) cupsServer = nullptr;
//       ...
//   };
//   static const CupsApi *api = [] { ... library.resolve(api.cupsServer, "cupsServer") ... }();
//
// The library stays loaded until the process ends: entry points handed out stay valid,
// and unloading libraries that start threads of their own is never safe.

#include <QString>

namespace hv::sys {

class DynamicLibrary {
public:
    // `soname`: the file name the dynamic linker knows the library by ("libcups.so.2").
    explicit DynamicLibrary(const char *soname);
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // Opens the library on the first call; true when it is (or was already) open.
    bool load();
    bool isLoaded() const { return m_handle != nullptr; }
    // Why load() or resolve() failed, as the dynamic linker said it.
    QString errorString() const { return m_error; }

    // Sets `entry` to the library's symbol `name`; false (and `entry` null) when the
    // library cannot be opened or lacks the symbol.
    template <class Function>
    bool resolve(Function &entry, const char *name)
    {
        entry = reinterpret_cast<Function>(symbol(name));
        return entry != nullptr;
    }

private:
    void *symbol(const char *name);

    const char *m_soname;
    void *m_handle = nullptr;
    QString m_error;
};

} // namespace hv::sys
