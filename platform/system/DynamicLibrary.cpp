#include "platform/system/DynamicLibrary.h"

#include <dlfcn.h>

namespace hv::sys {

DynamicLibrary::DynamicLibrary(const char *soname) : m_soname(soname) {}

bool DynamicLibrary::load()
{
    if (m_handle)
        return true;
    // Local symbols: the library's names must not take the place of another library's
    // that the program already uses.
    m_handle = ::dlopen(m_soname, RTLD_LAZY | RTLD_LOCAL);
    if (!m_handle) {
        const char *error = ::dlerror();
        m_error = error ? QString::fromLocal8Bit(error) : QStringLiteral("%1 cannot be loaded").arg(QLatin1String(m_soname));
    }
    return m_handle != nullptr;
}

void *DynamicLibrary::symbol(const char *name)
{
    if (!load())
        return nullptr;
    ::dlerror();
    void *address = ::dlsym(m_handle, name);
    if (!address) {
        const char *error = ::dlerror();
        m_error = error ? QString::fromLocal8Bit(error)
                        : QStringLiteral("%1 has no %2").arg(QLatin1String(m_soname), QLatin1String(name));
    }
    return address;
}

} // namespace hv::sys
