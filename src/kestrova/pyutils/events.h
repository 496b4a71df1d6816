#pragma once
// A multicast event: listeners register a handler, the owner fires the event with its
// arguments, and every registered handler is called with them. A handler is known by a key:
// the function itself, the object and member function it is bound to, or a token the
// listener chooses for a lambda; the same key registered twice is held once. The order in
// which handlers are called is not defined.
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::pyutils {

template <class... Args>
class OpenEvent {
public:
    using Function = std::function<void(Args...)>;
    // What tells two handlers apart: an object (or function, or token) and a member.
    using Key = std::pair<const void*, std::string>;

    struct Handler {
        Key key;
        Function call;
    };

    // A free function.
    static Handler handler(void (*function)(Args...)) {
        return {{reinterpret_cast<const void*>(function), {}}, function};
    }
    // A member function bound to an object: the same member of another object is another handler.
    template <class T>
    static Handler handler(T* object, void (T::*member)(Args...)) {
        std::string bytes(sizeof(member), '\0');
        std::memcpy(bytes.data(), &member, sizeof(member));
        return {{object, bytes}, [object, member](Args... args) { (object->*member)(std::forward<Args>(args)...); }};
    }
    // Any callable, known by a token of the listener's.
    static Handler handler(const void* token, Function function) { return {{token, {}}, std::move(function)}; }

    // Adds the handler; nothing changes when its key is registered already.
    OpenEvent& handle(Handler h) {
        handlers.emplace(h.key, std::move(h.call));
        return *this;
    }
    // Removes the handler. Throws std::invalid_argument "Handler is not handling this event."
    // when it is not registered.
    OpenEvent& unhandle(const Handler& h) { return unhandle(h.key); }
    OpenEvent& unhandle(const Key& key) {
        if (handlers.erase(key) == 0) throw std::invalid_argument("Handler is not handling this event.");
        return *this;
    }
    // Calls every registered handler with the arguments. A handler's failure ends the firing
    // and reaches the caller; the handlers stay registered.
    void fire(Args... args) const {
        std::vector<Function> calls;
        calls.reserve(handlers.size());
        for (const auto& entry : handlers) calls.push_back(entry.second);
        for (const auto& call : calls) call(args...);
    }
    int getHandlerCount() const { return static_cast<int>(handlers.size()); }

    OpenEvent& operator+=(Handler h) { return handle(std::move(h)); }
    OpenEvent& operator-=(const Handler& h) { return unhandle(h); }
    void operator()(Args... args) const { fire(std::forward<Args>(args)...); }
    int size() const { return getHandlerCount(); }

    std::map<Key, Function> handlers;
};

}  // namespace kestrova::pyutils
