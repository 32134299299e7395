/* A virtual webcam for GStreamer: a device provider whose devices look like USB cameras to
 * anything that asks GStreamer's device monitor for "Video/Source" devices (Qt Multimedia
 * does), so the kiosk's camera code runs unchanged on a machine without a camera.
 *
 * Which cameras exist is read from the file named by VELMORA_VIRTUAL_CAMERAS, checked ten
 * times a second: one camera a line, "NAME" or "NAME | PATTERN" (a videotestsrc pattern such
 * as smpte, ball, red, blue; smpte by default); empty lines and lines starting with '#' are
 * skipped. A line that appears plugs a camera in, a line that goes away pulls it out. A third
 * field "stalled" ("NAME | PATTERN | stalled") keeps the camera plugged in but stops its
 * frames, as a hung camera does, until the field goes again. Without the variable there is
 * one camera, "Velmora Virtual Camera".
 *
 * Every camera offers 640x480, 1280x720 and 1920x1080 at 15 and 30 frames a second in YUY2
 * and I420, as a webcam announces them. Its frames are the pattern with the number of the
 * frame (counted from 0 since the stream started) in the top left corner: 16 squares of 16 x
 * 16 pixels in the top 16 rows, most significant bit first, white for 1 and black for 0.
 *
 * A camera pulled out while it streams ends its stream as a real one does: an error from the
 * source ("Could not read from resource.") and the end of the stream downstream. */
#include <string.h>

#include <gst/gst.h>
#include <gst/video/video.h>

#define CONTROL_ENV "VELMORA_VIRTUAL_CAMERAS"
#define DEFAULT_NAME "Velmora Virtual Camera"
#define POLL_MS 100
#define STAMP_BITS 16
#define STAMP_CELL 16

/* ---- What a camera shares with the sources made from it ---- */

/* Lives as long as the device or any of its sources; "unplugged" is set once, "stalled"
 * follows the control file. */
typedef struct {
    gint unplugged;
    gint stalled;
} CameraLine;

/* One source's frame stamping, owned by its pad probe. */
typedef struct {
    CameraLine* line;
    GstVideoInfo info;
    gboolean have_info;
    guint64 frames;
    gboolean ended;
} Stamp;

static void stamp_free(gpointer data) {
    Stamp* stamp = data;
    g_atomic_rc_box_release(stamp->line);
    g_free(stamp);
}

static void fill_cell_yuy2(GstVideoFrame* frame, int x0, guint8 luma) {
    guint8* data = GST_VIDEO_FRAME_PLANE_DATA(frame, 0);
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0);
    for (int y = 0; y < STAMP_CELL && y < GST_VIDEO_FRAME_HEIGHT(frame); ++y) {
        guint8* row = data + y * stride + x0 * 2;
        for (int x = 0; x < STAMP_CELL; x += 2) {
            row[x * 2] = luma;
            row[x * 2 + 1] = 128;
            row[x * 2 + 2] = luma;
            row[x * 2 + 3] = 128;
        }
    }
}

static void fill_cell_i420(GstVideoFrame* frame, int x0, guint8 luma) {
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        guint8* data = GST_VIDEO_FRAME_PLANE_DATA(frame, plane);
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, plane);
        const int size = STAMP_CELL >> shift;
        const int rows = MIN(size, GST_VIDEO_FRAME_COMP_HEIGHT(frame, plane));
        for (int y = 0; y < rows; ++y)
            memset(data + y * stride + (x0 >> shift), plane == 0 ? luma : 128, (gsize)size);
    }
}

static void draw_stamp(GstVideoFrame* frame, guint64 number) {
    const GstVideoFormat format = GST_VIDEO_FRAME_FORMAT(frame);
    if (GST_VIDEO_FRAME_WIDTH(frame) < STAMP_BITS * STAMP_CELL) return;
    for (int bit = 0; bit < STAMP_BITS; ++bit) {
        const gboolean on = (gboolean)((number >> (STAMP_BITS - 1 - bit)) & 1);
        const guint8 luma = on ? 235 : 16;
        if (format == GST_VIDEO_FORMAT_YUY2)
            fill_cell_yuy2(frame, bit * STAMP_CELL, luma);
        else if (format == GST_VIDEO_FORMAT_I420)
            fill_cell_i420(frame, bit * STAMP_CELL, luma);
    }
}

/* Ends the stream the way v4l2src does when its device disappears. */
static void end_stream(GstPad* pad) {
    GstObject* parent = gst_pad_get_parent(pad);
    if (parent) {
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ,
                                            "Could not read from resource.");
        gst_element_post_message(
            GST_ELEMENT(parent),
            gst_message_new_error(parent, error, "The virtual camera was unplugged"));
        g_error_free(error);
        gst_object_unref(parent);
    }
    gst_pad_push_event(pad, gst_event_new_eos());
}

static GstPadProbeReturn on_data(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    Stamp* stamp = data;
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps* caps = NULL;
            gst_event_parse_caps(event, &caps);
            stamp->have_info = gst_video_info_from_caps(&stamp->info, caps);
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
            stamp->frames = 0;
        }
        return GST_PAD_PROBE_OK;
    }
    if (g_atomic_int_get(&stamp->line->unplugged)) {
        if (!stamp->ended) {
            stamp->ended = TRUE;
            end_stream(pad);
        }
        return GST_PAD_PROBE_DROP;
    }
    if (g_atomic_int_get(&stamp->line->stalled)) return GST_PAD_PROBE_DROP;
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    if (stamp->have_info && gst_video_frame_map(&frame, &stamp->info, buffer, GST_MAP_WRITE)) {
        draw_stamp(&frame, stamp->frames);
        gst_video_frame_unmap(&frame);
    }
    ++stamp->frames;
    return GST_PAD_PROBE_OK;
}

/* ---- The device ---- */

typedef struct {
    GstDevice parent;
    gchar* pattern;
    CameraLine* line;
} VelmoraCameraDevice;

typedef struct {
    GstDeviceClass parent_class;
} VelmoraCameraDeviceClass;

GType velmora_camera_device_get_type(void);
G_DEFINE_TYPE(VelmoraCameraDevice, velmora_camera_device, GST_TYPE_DEVICE)

static GstElement* velmora_camera_device_create_element(GstDevice* device, const gchar* name) {
    VelmoraCameraDevice* self = (VelmoraCameraDevice*)device;
    GstElement* source = gst_element_factory_make("videotestsrc", name);
    if (!source) return NULL;
    g_object_set(source, "is-live", TRUE, NULL);
    gst_util_set_object_arg(G_OBJECT(source), "pattern", self->pattern);
    Stamp* stamp = g_new0(Stamp, 1);
    stamp->line = g_atomic_rc_box_acquire(self->line);
    GstPad* pad = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, on_data,
                      stamp, stamp_free);
    gst_object_unref(pad);
    return source;
}

static void velmora_camera_device_finalize(GObject* object) {
    VelmoraCameraDevice* self = (VelmoraCameraDevice*)object;
    g_free(self->pattern);
    g_atomic_rc_box_release(self->line);
    G_OBJECT_CLASS(velmora_camera_device_parent_class)->finalize(object);
}

static void velmora_camera_device_class_init(VelmoraCameraDeviceClass* klass) {
    GST_DEVICE_CLASS(klass)->create_element = velmora_camera_device_create_element;
    G_OBJECT_CLASS(klass)->finalize = velmora_camera_device_finalize;
}

static void velmora_camera_device_init(VelmoraCameraDevice* self) {
    self->line = g_atomic_rc_box_new0(CameraLine);
}

static GstCaps* webcam_caps(void) {
    static const int sizes[][2] = {{640, 480}, {1280, 720}, {1920, 1080}};
    static const int rates[] = {30, 15};
    static const char* formats[] = {"YUY2", "I420"};
    GstCaps* caps = gst_caps_new_empty();
    for (guint f = 0; f < G_N_ELEMENTS(formats); ++f)
        for (guint s = 0; s < G_N_ELEMENTS(sizes); ++s)
            for (guint r = 0; r < G_N_ELEMENTS(rates); ++r)
                gst_caps_append_structure(
                    caps,
                    gst_structure_new("video/x-raw", "format", G_TYPE_STRING, formats[f], "width",
                                      G_TYPE_INT, sizes[s][0], "height", G_TYPE_INT, sizes[s][1],
                                      "framerate", GST_TYPE_FRACTION, rates[r], 1,
                                      "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, NULL));
    return caps;
}

static GstDevice* make_device(const gchar* name, const gchar* pattern) {
    GstCaps* caps = webcam_caps();
    /* Not named like GStreamer's v4l2 provider: Qt would open device.path for its controls. */
    GstStructure* props =
        gst_structure_new("velmoracamera", "device.api", G_TYPE_STRING, "velmora", "device.path",
                          G_TYPE_STRING, name, "is-default", G_TYPE_BOOLEAN, FALSE, NULL);
    VelmoraCameraDevice* device =
        g_object_new(velmora_camera_device_get_type(), "display-name", name, "device-class",
                     "Video/Source", "caps", caps, "properties", props, NULL);
    device->pattern = g_strdup(pattern);
    gst_caps_unref(caps);
    gst_structure_free(props);
    return GST_DEVICE(device);
}

/* ---- The provider ---- */

typedef struct {
    GstDeviceProvider parent;
    GMutex lock;
    GHashTable* cameras; /* the control file's line -> VelmoraCameraDevice (owned) */
    guint watch;
    GMainContext* context;
    GThread* thread;
    GMainLoop* loop;
} VelmoraCameraProvider;

typedef struct {
    GstDeviceProviderClass parent_class;
} VelmoraCameraProviderClass;

GType velmora_camera_provider_get_type(void);
G_DEFINE_TYPE(VelmoraCameraProvider, velmora_camera_provider, GST_TYPE_DEVICE_PROVIDER)

/* The lines of the control file (or the default camera), in order, without a third field
 * "stalled", which puts the line into *stalled instead. */
static GPtrArray* wanted_lines(GHashTable* stalled) {
    GPtrArray* lines = g_ptr_array_new_with_free_func(g_free);
    const gchar* path = g_getenv(CONTROL_ENV);
    if (!path || !*path) {
        g_ptr_array_add(lines, g_strdup(DEFAULT_NAME));
        return lines;
    }
    gchar* text = NULL;
    if (!g_file_get_contents(path, &text, NULL, NULL)) return lines;
    gchar** split = g_strsplit(text, "\n", -1);
    for (gchar** l = split; *l; ++l) {
        gchar* line = g_strstrip(*l);
        if (!*line || *line == '#') continue;
        gchar** parts = g_strsplit(line, "|", 3);
        if (parts[1] && parts[2] && g_str_equal(g_strstrip(parts[2]), "stalled")) {
            gchar* key = g_strdup_printf("%s | %s", g_strstrip(parts[0]), g_strstrip(parts[1]));
            g_ptr_array_add(lines, key);
            if (stalled) g_hash_table_add(stalled, g_strdup(key));
        } else {
            g_ptr_array_add(lines, g_strdup(line));
        }
        g_strfreev(parts);
    }
    g_strfreev(split);
    g_free(text);
    return lines;
}

static GstDevice* device_for_line(const gchar* line) {
    gchar** parts = g_strsplit(line, "|", 2);
    gchar* name = g_strstrip(parts[0]);
    const gchar* pattern = parts[1] ? g_strstrip(parts[1]) : "smpte";
    GstDevice* device = make_device(name, *pattern ? pattern : "smpte");
    g_strfreev(parts);
    return device;
}

/* Brings the devices in line with the control file; the caller holds the lock. Devices of
 * lines that went away are removed first, then new lines are added in the file's order. */
static void sync_devices(VelmoraCameraProvider* self, GList** added, GList** removed) {
    GHashTable* stalled = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    GPtrArray* lines = wanted_lines(stalled);
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, self->cameras);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        gboolean kept = FALSE;
        for (guint i = 0; i < lines->len && !kept; ++i)
            kept = g_str_equal(key, g_ptr_array_index(lines, i));
        VelmoraCameraDevice* device = value;
        if (kept) {
            g_atomic_int_set(&device->line->stalled, g_hash_table_contains(stalled, key));
            continue;
        }
        g_atomic_int_set(&device->line->unplugged, 1);
        *removed = g_list_append(*removed, gst_object_ref(device));
        g_hash_table_iter_remove(&it);
    }
    for (guint i = 0; i < lines->len; ++i) {
        const gchar* line = g_ptr_array_index(lines, i);
        if (g_hash_table_contains(self->cameras, line)) continue;
        GstDevice* device = device_for_line(line);
        g_atomic_int_set(&((VelmoraCameraDevice*)device)->line->stalled,
                         g_hash_table_contains(stalled, line));
        gst_object_ref_sink(device);
        g_hash_table_insert(self->cameras, g_strdup(line), gst_object_ref(device));
        *added = g_list_append(*added, device);
    }
    g_ptr_array_unref(lines);
    g_hash_table_unref(stalled);
}

static gboolean poll_control_file(gpointer data) {
    VelmoraCameraProvider* self = data;
    GList *added = NULL, *removed = NULL;
    g_mutex_lock(&self->lock);
    sync_devices(self, &added, &removed);
    g_mutex_unlock(&self->lock);
    for (GList* l = removed; l; l = l->next)
        gst_device_provider_device_remove(GST_DEVICE_PROVIDER(self), l->data);
    for (GList* l = added; l; l = l->next)
        gst_device_provider_device_add(GST_DEVICE_PROVIDER(self), l->data);
    g_list_free_full(removed, gst_object_unref);
    g_list_free_full(added, gst_object_unref);
    return G_SOURCE_CONTINUE;
}

static gpointer run_watch(gpointer data) {
    VelmoraCameraProvider* self = data;
    g_main_context_push_thread_default(self->context);
    g_main_loop_run(self->loop);
    g_main_context_pop_thread_default(self->context);
    return NULL;
}

/* The cameras of the moment, for a monitor that is not started. */
static GList* velmora_camera_provider_probe(GstDeviceProvider* provider) {
    (void)provider;
    GList* devices = NULL;
    GPtrArray* lines = wanted_lines(NULL);
    for (guint i = 0; i < lines->len; ++i)
        devices = g_list_append(devices, device_for_line(g_ptr_array_index(lines, i)));
    g_ptr_array_unref(lines);
    return devices;
}

static gboolean velmora_camera_provider_start(GstDeviceProvider* provider) {
    VelmoraCameraProvider* self = (VelmoraCameraProvider*)provider;
    /* Qt 6.4 lists the devices of start() twice: once from gst_device_monitor_get_devices and
     * once from the bus messages of device_add. A flushing bus drops those messages. */
    GstBus* bus = gst_device_provider_get_bus(provider);
    gst_bus_set_flushing(bus, TRUE);
    GList *added = NULL, *removed = NULL;
    g_mutex_lock(&self->lock);
    g_hash_table_remove_all(self->cameras);
    sync_devices(self, &added, &removed);
    g_mutex_unlock(&self->lock);
    for (GList* l = added; l; l = l->next) gst_device_provider_device_add(provider, l->data);
    g_list_free_full(removed, gst_object_unref);
    g_list_free_full(added, gst_object_unref);
    gst_bus_set_flushing(bus, FALSE);
    gst_object_unref(bus);

    /* The watch runs on a thread of its own: the monitor's user may iterate no GLib loop. */
    self->context = g_main_context_new();
    self->loop = g_main_loop_new(self->context, FALSE);
    GSource* timeout = g_timeout_source_new(POLL_MS);
    g_source_set_callback(timeout, poll_control_file, self, NULL);
    self->watch = g_source_attach(timeout, self->context);
    g_source_unref(timeout);
    self->thread = g_thread_new("velmoracamera", run_watch, self);
    return TRUE;
}

static void velmora_camera_provider_stop(GstDeviceProvider* provider) {
    VelmoraCameraProvider* self = (VelmoraCameraProvider*)provider;
    if (!self->thread) return;
    g_main_loop_quit(self->loop);
    g_thread_join(self->thread);
    self->thread = NULL;
    g_main_loop_unref(self->loop);
    g_main_context_unref(self->context);
    self->loop = NULL;
    self->context = NULL;
    g_mutex_lock(&self->lock);
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, self->cameras);
    while (g_hash_table_iter_next(&it, NULL, &value))
        gst_device_provider_device_remove(provider, value);
    g_hash_table_remove_all(self->cameras);
    g_mutex_unlock(&self->lock);
}

static void velmora_camera_provider_finalize(GObject* object) {
    VelmoraCameraProvider* self = (VelmoraCameraProvider*)object;
    g_hash_table_unref(self->cameras);
    g_mutex_clear(&self->lock);
    G_OBJECT_CLASS(velmora_camera_provider_parent_class)->finalize(object);
}

static void velmora_camera_provider_class_init(VelmoraCameraProviderClass* klass) {
    GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = velmora_camera_provider_probe;
    provider->start = velmora_camera_provider_start;
    provider->stop = velmora_camera_provider_stop;
    G_OBJECT_CLASS(klass)->finalize = velmora_camera_provider_finalize;
    gst_device_provider_class_set_static_metadata(provider, "Velmora virtual cameras",
                                                  "Video/Source", "Test cameras for the kiosk",
                                                  "Velmora");
}

static void velmora_camera_provider_init(VelmoraCameraProvider* self) {
    g_mutex_init(&self->lock);
    self->cameras = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, gst_object_unref);
}

static gboolean plugin_init(GstPlugin* plugin) {
    return gst_device_provider_register(plugin, "velmoracameraprovider", GST_RANK_SECONDARY,
                                        velmora_camera_provider_get_type());
}

#define PACKAGE "velmora"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, velmoracamera,
                  "Virtual cameras for trying and testing the Velmora kiosk", plugin_init, "0.1",
                  "LGPL", "velmora", "https://example.invalid/velmora")
