#pragma once

#include <utility>

#include <gst/gst.h>

// One owned reference to a GStreamer object: released when the handle goes, another one
// taken when the handle is copied (a frame kept in two places holds two references).
//   GstRef<GstCaps>::adopt(gst_device_get_caps(d))   a reference the caller was given
//   GstRef<GstDevice>::share(device)                 a new reference to a borrowed pointer
// A floating object (a new element) is adopted after gst_object_ref_sink.

inline void gstUnref(GstCaps* p) {
    gst_caps_unref(p);
}
inline void gstUnref(GstSample* p) {
    gst_sample_unref(p);
}
inline void gstUnref(GstMessage* p) {
    gst_message_unref(p);
}
inline GstCaps* gstRef(GstCaps* p) {
    return gst_caps_ref(p);
}
inline GstSample* gstRef(GstSample* p) {
    return gst_sample_ref(p);
}
inline GstMessage* gstRef(GstMessage* p) {
    return gst_message_ref(p);
}
// Every other type here is a GstObject (an element, a bus, a device, the device monitor).
template <typename T>
T* gstRef(T* p) {
    return static_cast<T*>(gst_object_ref(p));
}
template <typename T>
void gstUnref(T* p) {
    gst_object_unref(p);
}

template <typename T>
class GstRef {
  public:
    GstRef() = default;
    static GstRef adopt(T* owned) { return GstRef(owned); }
    static GstRef share(T* borrowed) { return GstRef(borrowed ? gstRef(borrowed) : nullptr); }

    GstRef(const GstRef& o) : p_(o.p_ ? gstRef(o.p_) : nullptr) {}
    GstRef(GstRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GstRef& operator=(GstRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~GstRef() { reset(); }

    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        if (p_) gstUnref(std::exchange(p_, nullptr));
    }

  private:
    explicit GstRef(T* p) : p_(p) {}
    T* p_ = nullptr;
};
