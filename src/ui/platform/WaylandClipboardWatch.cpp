/*
 * Follows the clipboard's selection by event and fetches its text through a pipe. Start binds the
 * seat and the data-control manager, takes in the present content, then watches the connection's
 * descriptor. From then on events come in through Dispatch: the device listener moves an announced
 * Offer into State::selection, raises sequence and, unless counting is set, calls changed.
 * ReadText first takes in queued events, then has Receive ask the selection's owner for one type
 * at a time. The listeners hold plain pointers to State, which the watch owns.
 */
#include "ui/platform/WaylandClipboardWatch.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>

namespace
{
constexpr size_t kMaxClipboardBytes = 64u << 20;

struct Offer
{
    zwlr_data_control_offer_v1* offer = nullptr;
    std::vector<std::string> types;
    bool Offers(const char* type) const { return std::find(types.begin(), types.end(), type) != types.end(); }
};
} // namespace

struct WaylandClipboardWatch::State
{
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    zwlr_data_control_device_v1* device = nullptr;
    // Offers announced but not yet made the selection, and the selection.
    std::vector<Offer*> announced;
    Offer* selection = nullptr;
    uint32_t sequence = 0;
    // While set, a new selection raises sequence without calling changed.
    bool counting = false;
    bool finished = false;
    // Points at the watch's m_changed; null until Start has finished its round trips.
    std::function<void()>* changed = nullptr;

    // The proxies must go while the display is still connected, so the disconnect comes last. An
    // Offer is either in announced or the selection, so none is destroyed twice.
    ~State()
    {
        for (Offer* offer : announced)
            Destroy(offer);
        Destroy(selection);
        if (device)
            zwlr_data_control_device_v1_destroy(device);
        if (manager)
            zwlr_data_control_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }
    static void Destroy(Offer* offer)
    {
        if (!offer)
            return;
        zwlr_data_control_offer_v1_destroy(offer->offer);
        delete offer;
    }
    // Hands the Offer over to the caller, who must keep or destroy it; nullptr for one that is not
    // in the list.
    Offer* TakeAnnounced(zwlr_data_control_offer_v1* raw)
    {
        for (auto it = announced.begin(); it != announced.end(); ++it)
            if ((*it)->offer == raw)
            {
                Offer* offer = *it;
                announced.erase(it);
                return offer;
            }
        return nullptr;
    }
};

namespace
{
using State = WaylandClipboardWatch::State;

const zwlr_data_control_offer_v1_listener kOfferListener = {
    [](void* data, zwlr_data_control_offer_v1*, const char* type)
    {
        auto* offer = static_cast<Offer*>(data);
        // Bounds what one source can make us store: from the 257th type on, names are ignored.
        if (offer->types.size() < 256)
            offer->types.emplace_back(type);
    },
};

const zwlr_data_control_device_v1_listener kDeviceListener = {
    // data_offer: a new offer, its types follow.
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* raw)
    {
        auto* state = static_cast<State*>(data);
        auto* offer = new Offer;
        offer->offer = raw;
        zwlr_data_control_offer_v1_add_listener(raw, &kOfferListener, offer);
        state->announced.push_back(offer);
    },
    // selection: the clipboard's new content, or none.
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* raw)
    {
        auto* state = static_cast<State*>(data);
        // An Offer pointer taken from selection before this event dangles from here on. An emptied
        // clipboard (raw is null) counts as a change as well.
        State::Destroy(state->selection);
        state->selection = raw ? state->TakeAnnounced(raw) : nullptr;
        ++state->sequence;
        if (!state->counting && state->changed && *state->changed)
            (*state->changed)();
    },
    // finished: the device is no longer valid.
    [](void* data, zwlr_data_control_device_v1*) { static_cast<State*>(data)->finished = true; },
    // primary_selection: not followed.
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* raw)
    {
        // Such an offer is announced through data_offer too, so it must leave the list or it would
        // stay there until the end.
        if (raw)
            State::Destroy(static_cast<State*>(data)->TakeAnnounced(raw));
    },
};

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
    {
        auto* state = static_cast<State*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !state->seat)
            state->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 && !state->manager)
            state->manager = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_data_control_manager_v1_interface, std::min<uint32_t>(version, 1)));
    },
    [](void*, wl_registry*, uint32_t) {},
};
} // namespace

std::unique_ptr<WaylandClipboardWatch> WaylandClipboardWatch::Start(std::function<void()> changed,
                                                                    const char* displayName)
{
    auto state = std::make_unique<State>();
    state->display = wl_display_connect(displayName);
    if (!state->display)
        return nullptr;
    state->registry = wl_display_get_registry(state->display);
    wl_registry_add_listener(state->registry, &kRegistryListener, state.get());
    // The first round trip brings the globals; without both of them there is nothing to watch, and
    // State's destructor undoes what was made.
    if (wl_display_roundtrip(state->display) < 0 || !state->seat || !state->manager)
        return nullptr;
    state->device = zwlr_data_control_manager_v1_get_data_device(state->manager, state->seat);
    zwlr_data_control_device_v1_add_listener(state->device, &kDeviceListener, state.get());
    // The content already there is the starting point, not a change.
    state->counting = true;
    if (wl_display_roundtrip(state->display) < 0 || state->finished)
        return nullptr;
    state->counting = false;

    std::unique_ptr<WaylandClipboardWatch> watch(new WaylandClipboardWatch);
    watch->m_changed = std::move(changed);
    state->changed = &watch->m_changed;
    watch->m_state = std::move(state);
    watch->m_source = g_unix_fd_add(
        wl_display_get_fd(watch->m_state->display), static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP),
        [](gint, GIOCondition, gpointer data) -> gboolean
        {
            auto* self = static_cast<WaylandClipboardWatch*>(data);
            if (self->Dispatch())
                return G_SOURCE_CONTINUE;
            // Returning G_SOURCE_REMOVE ends the source, so the destructor must not find its id.
            // No change is notified after this.
            self->m_source = 0;
            return G_SOURCE_REMOVE;
        },
        watch.get());
    return watch;
}

WaylandClipboardWatch::~WaylandClipboardWatch()
{
    // The source holds a plain pointer to this watch, so it goes before the members do.
    if (m_source)
        g_source_remove(m_source);
}

bool WaylandClipboardWatch::Dispatch()
{
    wl_display* display = m_state->display;
    // prepare_read refuses while events are still queued, so those run first. Once it succeeds,
    // either read_events or cancel_read must follow to end the announced read.
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            return false;
    wl_display_flush(display);
    pollfd p{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&p, 1, 0) > 0)
    {
        if (wl_display_read_events(display) < 0)
            return false;
    }
    else
        wl_display_cancel_read(display);
    // read_events only queues; the listeners run here, and the flush sends the requests they made,
    // such as destroying the old offer.
    return wl_display_dispatch_pending(display) >= 0 && wl_display_flush(display) >= 0;
}

uint32_t WaylandClipboardWatch::GetSequenceNumber()
{
    m_state->counting = true;
    Dispatch();
    m_state->counting = false;
    return m_state->sequence;
}

bool WaylandClipboardWatch::Receive(const char* mimeType, std::string& data, bool& busy)
{
    data.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    zwlr_data_control_offer_v1_receive(m_state->selection->offer, mimeType, fds[1]);
    // libwayland keeps a duplicate for sending; with our own write end still open, read would
    // never see the end of the data.
    close(fds[1]);
    // Unsent, the request would sit in the buffer while the deadline runs out.
    wl_display_flush(m_state->display);
    // One deadline for the whole transfer, not for each piece: with 300 ms, a piece arriving after
    // 200 ms leaves 100 ms for the rest.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
    char buffer[65536];
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd p{fds[0], POLLIN, 0};
        const int ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
        {
            busy = true;
            break;
        }
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            close(fds[0]);
            // Zero bytes mean the owner's end is closed and data is complete; a read error returns
            // false and leaves busy as the caller set it.
            return got == 0;
        }
        if (data.size() + static_cast<size_t>(got) > kMaxClipboardBytes)
        {
            busy = true;
            break;
        }
        data.append(buffer, static_cast<size_t>(got));
    }
    // Reached on a timeout, a failed poll or more than kMaxClipboardBytes, in each case with busy
    // set and no partial data handed out.
    close(fds[0]);
    data.clear();
    return false;
}

WaylandClipboardWatch::ReadResult WaylandClipboardWatch::ReadText(std::string& text)
{
    text.clear();
    // Changes queued before the read count first.
    GetSequenceNumber();
    // Stays valid to the end of the read, since nothing below runs the listeners.
    const Offer* offer = m_state->selection;
    if (!offer)
        return ReadResult::Nothing;
    bool busy = false;
    std::string data;
    if (offer->Offers("x-kde-passwordManagerHint"))
    {
        // A hint that cannot be read stops here, so that content which may be secret is not handed
        // out as text.
        if (!Receive("x-kde-passwordManagerHint", data, busy))
            return ReadResult::Busy;
        while (!data.empty() && (data.back() == '\0' || data.back() == '\n'))
            data.pop_back();
        if (data == "secret")
            return ReadResult::Nothing;
    }
    const char* type = nullptr;
    // In order of preference: an owner offering both text/plain and UTF8_STRING is asked for
    // UTF8_STRING.
    for (const char* candidate : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"})
        if (offer->Offers(candidate))
        {
            type = candidate;
            break;
        }
    if (!type)
        return ReadResult::Nothing;
    busy = false;
    if (!Receive(type, data, busy))
        return busy ? ReadResult::Busy : ReadResult::Nothing;
    text = std::move(data);
    return text.empty() ? ReadResult::Nothing : ReadResult::Text;
}
