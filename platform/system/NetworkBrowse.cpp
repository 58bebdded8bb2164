#include "platform/system/NetworkBrowse.h"

#include "platform/system/DynamicLibrary.h"

#include <QUrl>

#include <libsmbclient.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace hv::sys {
namespace {

// libsmbclient brings Samba, Kerberos and LDAP with it: loaded only when the network is
// browsed.
struct SmbApi {
    decltype(&smbc_new_context) newContext = nullptr;
    decltype(&smbc_free_context) freeContext = nullptr;
    decltype(&smbc_init_context) initContext = nullptr;
    decltype(&smbc_setDebug) setDebug = nullptr;
    decltype(&smbc_setTimeout) setTimeout = nullptr;
    decltype(&smbc_setOptionNoAutoAnonymousLogin) setOptionNoAutoAnonymousLogin = nullptr;
    decltype(&smbc_setOptionUseKerberos) setOptionUseKerberos = nullptr;
    decltype(&smbc_setOptionFallbackAfterKerberos) setOptionFallbackAfterKerberos = nullptr;
    decltype(&smbc_setFunctionAuthDataWithContext) setFunctionAuthDataWithContext = nullptr;
    decltype(&smbc_getFunctionOpendir) getFunctionOpendir = nullptr;
    decltype(&smbc_getFunctionReaddir) getFunctionReaddir = nullptr;
    decltype(&smbc_getFunctionClosedir) getFunctionClosedir = nullptr;
};

// The entry points, or null when the library or one of them is missing (browsing then
// fails as on a computer without a network).
const SmbApi *smbApi()
{
    // The static lambda runs once, even when threads race, and its result is cached: a missing
    // library or symbol gives null on every later call without loading again.
    static const SmbApi *api = []() -> const SmbApi * {
        // Static, so the library stays loaded for the whole program and the resolved pointers stay
        // valid.
        static DynamicLibrary library(HALVERN_SMBCLIENT_SONAME);
        static SmbApi table;
        // The && chain stops at the first missing symbol; a partly filled table is never returned.
        const bool ok = library.resolve(table.newContext, "smbc_new_context")
            && library.resolve(table.freeContext, "smbc_free_context")
            && library.resolve(table.initContext, "smbc_init_context")
            && library.resolve(table.setDebug, "smbc_setDebug")
            && library.resolve(table.setTimeout, "smbc_setTimeout")
            && library.resolve(table.setOptionNoAutoAnonymousLogin, "smbc_setOptionNoAutoAnonymousLogin")
            && library.resolve(table.setOptionUseKerberos, "smbc_setOptionUseKerberos")
            && library.resolve(table.setOptionFallbackAfterKerberos, "smbc_setOptionFallbackAfterKerberos")
            && library.resolve(table.setFunctionAuthDataWithContext, "smbc_setFunctionAuthDataWithContext")
            && library.resolve(table.getFunctionOpendir, "smbc_getFunctionOpendir")
            && library.resolve(table.getFunctionReaddir, "smbc_getFunctionReaddir")
            && library.resolve(table.getFunctionClosedir, "smbc_getFunctionClosedir");
        return ok ? &table : nullptr;
    }();
    return api;
}

// Shared by browse() and its worker thread; `finished` lets wait_for tell a real completion from a
// spurious wake-up, and from a notify sent before the wait began.
struct Lookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::optional<QStringList> names;
};

// Auth callback that answers every login request with an empty user and password, leaving the
// workgroup as proposed.
void anonymous(SMBCCTX *, const char *, const char *, char *workgroup, int workgroupLength,
               char *user, int userLength, char *password, int passwordLength)
{
    Q_UNUSED(workgroup);
    Q_UNUSED(workgroupLength);
    if (userLength > 0)
        user[0] = '\0';
    if (passwordLength > 0)
        password[0] = '\0';
}

// Lists the entries of one type below an smb:// URL.
std::optional<QStringList> listEntries(const SmbApi &smb, const QByteArray &url, unsigned int type,
                                       int timeoutMs)
{
    SMBCCTX *context = smb.newContext();
    if (!context)
        return std::nullopt;
    smb.setDebug(context, 0);
    smb.setTimeout(context, timeoutMs);
    // False keeps anonymous login allowed, and Kerberos is switched off, so no ticket or password
    // is sought.
    smb.setOptionNoAutoAnonymousLogin(context, false);
    smb.setOptionUseKerberos(context, false);
    smb.setOptionFallbackAfterKerberos(context, true);
    smb.setFunctionAuthDataWithContext(context, anonymous);
    // On a failed init the context is freed here, because nothing later would free it.
    if (!smb.initContext(context)) {
        smb.freeContext(context, 0);
        return std::nullopt;
    }
    std::optional<QStringList> names;
    // A failed opendir leaves `names` as nullopt, while a listing with no matching entries gives
    // an empty list.
    SMBCFILE *dir = smb.getFunctionOpendir(context)(context, url.constData());
    if (dir) {
        names.emplace();
        while (const smbc_dirent *entry = smb.getFunctionReaddir(context)(context, dir)) {
            if (entry->smbc_type != type)
                continue;
            const QString name = QString::fromUtf8(entry->name).trimmed();
            // Duplicates are compared without case and the first spelling is kept: "WORKGROUP" and
            // then "Workgroup" give one entry.
            if (!name.isEmpty() && !names->contains(name, Qt::CaseInsensitive))
                names->append(name);
        }
        smb.getFunctionClosedir(context)(context, dir);
    }
    // Passing 1 makes the free also shut down the connections still open in the context.
    smb.freeContext(context, 1);
    return names;
}

std::optional<QStringList> browse(const QByteArray &url, unsigned int type, int timeoutMs)
{
    const SmbApi *smb = smbApi();
    if (!smb)
        return std::nullopt;
    auto lookup = std::make_shared<Lookup>();
    // The lambda holds its own shared_ptr, so Lookup outlives this call when the wait times out.
    // `smb` points at the static table, which never goes away.
    std::thread([smb, lookup, url, type, timeoutMs] {
        auto names = listEntries(*smb, url, type, timeoutMs);
        std::lock_guard guard(lookup->lock);
        lookup->names = std::move(names);
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock guard(lookup->lock);
    // The wait covers only `timeoutMs` in all, while libsmbclient applies its timeout per
    // operation, so a slow listing is cut off here.
    if (!lookup->done.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return lookup->finished; }))
        return std::nullopt;
    return lookup->names;
}

} // namespace

std::optional<QStringList> networkDomains(int timeoutMs)
{
    return browse("smb://", SMBC_WORKGROUP, timeoutMs);
}

std::optional<QStringList> networkServers(const QString &domain, int timeoutMs)
{
    // A slash would add path levels to the URL, so such names and blank names are refused.
    if (domain.trimmed().isEmpty() || domain.contains(u'/'))
        return std::nullopt;
    const QByteArray url = "smb://" + QUrl::toPercentEncoding(domain.trimmed()) + '/';
    return browse(url, SMBC_SERVER, timeoutMs);
}

} // namespace hv::sys
