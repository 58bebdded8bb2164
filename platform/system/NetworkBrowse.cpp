#include "platform/system/NetworkBrowse.h"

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

struct Lookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::optional<QStringList> names;
};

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
std::optional<QStringList> listEntries(const QByteArray &url, unsigned int type, int timeoutMs)
{
    SMBCCTX *context = smbc_new_context();
    if (!context)
        return std::nullopt;
    smbc_setDebug(context, 0);
    smbc_setTimeout(context, timeoutMs);
    smbc_setOptionNoAutoAnonymousLogin(context, false);
    smbc_setOptionUseKerberos(context, false);
    smbc_setOptionFallbackAfterKerberos(context, true);
    smbc_setFunctionAuthDataWithContext(context, anonymous);
    if (!smbc_init_context(context)) {
        smbc_free_context(context, 0);
        return std::nullopt;
    }
    std::optional<QStringList> names;
    SMBCFILE *dir = smbc_getFunctionOpendir(context)(context, url.constData());
    if (dir) {
        names.emplace();
        while (const smbc_dirent *entry = smbc_getFunctionReaddir(context)(context, dir)) {
            if (entry->smbc_type != type)
                continue;
            const QString name = QString::fromUtf8(entry->name).trimmed();
            if (!name.isEmpty() && !names->contains(name, Qt::CaseInsensitive))
                names->append(name);
        }
        smbc_getFunctionClosedir(context)(context, dir);
    }
    smbc_free_context(context, 1);
    return names;
}

std::optional<QStringList> browse(const QByteArray &url, unsigned int type, int timeoutMs)
{
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, url, type, timeoutMs] {
        auto names = listEntries(url, type, timeoutMs);
        std::lock_guard guard(lookup->lock);
        lookup->names = std::move(names);
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock guard(lookup->lock);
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
    if (domain.trimmed().isEmpty() || domain.contains(u'/'))
        return std::nullopt;
    const QByteArray url = "smb://" + QUrl::toPercentEncoding(domain.trimmed()) + '/';
    return browse(url, SMBC_SERVER, timeoutMs);
}

} // namespace hv::sys
