#pragma once
// Handler methods of a form (or of any object that reads a component stream), by name.
//
// A design names the methods its events call ("OnClick = OKButtonClick"); the form
// defines them here before it reads its design, and the reader binds each event to the
// handler of that name when the signatures agree.

#include <QString>

#include <any>
#include <functional>
#include <map>
#include <utility>

namespace hv::forms {

class THandlers {
public:
    template <class F, class... A>
    void Define(const QString &name, F *object, void (F::*method)(A...))
    {
        m_handlers[name.toLower()] = {name, std::function<void(A...)>([object, method](A... args) {
                                          (object->*method)(std::forward<A>(args)...);
                                      })};
    }
    template <class... A>
    void Define(const QString &name, std::function<void(A...)> fn)
    {
        m_handlers[name.toLower()] = {name, std::move(fn)};
    }
    const std::any *Find(const QString &name) const
    {
        auto it = m_handlers.find(name.toLower());
        return it == m_handlers.end() ? nullptr : &it->second.second;
    }

private:
    std::map<QString, std::pair<QString, std::any>> m_handlers;
};

} // namespace hv::forms
