/* A virtual webcam for GStreamer: a device provider whose devices look like USB cameras to
 * anything that asks GStreamer's device monitor for "Video/Source" devices (the kiosk does),
 * so the kiosk's camera code runs unchanged on a machine without a camera.
 *
 * It announces its cameras the way GStreamer's own v4l2 provider does: the cameras present
 * when the provider starts are added from inside start(), so a monitor hears of them twice
 * (from its list and from its bus), as it does of real webcams.
 *
 * Which cameras exist is read from the file named by VELMORA_VIRTUAL_CAMERAS, checked ten
 * times a second: one camera a line, "NAME", "NAME | PATTERN" or "NAME | PATTERN | WORDS"
 * (PATTERN a videotestsrc pattern such as smpte, ball, red, blue; smpte by default); empty
 * lines and lines starting with '#' are skipped. A line that appears plugs a camera in, a line
 * that goes away pulls it out. WORDS, separated by spaces:
 *   a model, the modes the camera offers (webcam when none is given):
 *     webcam  YUY2 and I420 at 640x480, 1280x720, 1920x1080, each at 30 and 15 frames a second
 *     uvc     a typical USB webcam: YUY2 at 640x480 (30, 15) and 1920x1080 (5 only), MJPEG at
 *             640x480, 1280x720, 1920x1080 (30, 15)
 *     4x3     MJPEG at 640x480, 1280x960, 1600x1200 (30, 15), YUY2 at 640x480 (30)
 *     4k      MJPEG at 1280x720, 1920x1080, 3840x2160 (30), YUY2 at 640x480 (30)
 *     nv12    NV12 at 640x480, 1280x720, 1920x1080 (30, 15)
 *     rgb     24-bit RGB at 640x480, 1280x720 (30, 15)
 *     bgrx    BGRx at 640x480, 1280x720, 1920x1080 (30, 15)
 *   stalled   keeps the camera plugged in but stops its frames, as a hung camera does, until the
 *             word goes again (the same camera: no unplugging);
 *   corrupt   cuts every third MJPEG frame short, as a webcam on a weak USB link does.
 * Without the variable there is one camera, "Velmora Virtual Camera".
 *
 * Its frames are the pattern with the number of the frame (counted from 0 since the stream
 * started) in the top left corner: 16 squares of 16 x 16 pixels in the top 16 rows, most
 * significant bit first, white for 1 and black for 0.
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
#define CORRUPT_EVERY 3

/* ---- The modes of a model ---- */

typedef struct {
    const char* format; /* a raw format, or NULL for MJPEG */
    int width, height;
    int rates[2]; /* frames a second; 0 ends the list */
} Mode;

typedef struct {
    const char* name;
    Mode modes[8];
} Model;

static const Model models[] = {
    {"webcam",
     {{"YUY2", 640, 480, {30, 15}},
      {"YUY2", 1280, 720, {30, 15}},
      {"YUY2", 1920, 1080, {30, 15}},
      {"I420", 640, 480, {30, 15}},
      {"I420", 1280, 720, {30, 15}},
      {"I420", 1920, 1080, {30, 15}}}},
    {"uvc",
     {{"YUY2", 640, 480, {30, 15}},
      {"YUY2", 1920, 1080, {5, 0}},
      {NULL, 640, 480, {30, 15}},
      {NULL, 1280, 720, {30, 15}},
      {NULL, 1920, 1080, {30, 15}}}},
    {"4x3",
     {{NULL, 640, 480, {30, 15}},
      {NULL, 1280, 960, {30, 15}},
      {NULL, 1600, 1200, {30, 15}},
      {"YUY2", 640, 480, {30, 0}}}},
    {"4k",
     {{NULL, 1280, 720, {30, 0}},
      {NULL, 1920, 1080, {30, 0}},
      {NULL, 3840, 2160, {30, 0}},
      {"YUY2", 640, 480, {30, 0}}}},
    {"nv12",
     {{"NV12", 640, 480, {30, 15}}, {"NV12", 1280, 720, {30, 15}}, {"NV12", 1920, 1080, {30, 15}}}},
    {"rgb", {{"RGB", 640, 480, {30, 15}}, {"RGB", 1280, 720, {30, 15}}}},
    {"bgrx",
     {{"BGRx", 640, 480, {30, 15}}, {"BGRx", 1280, 720, {30, 15}}, {"BGRx", 1920, 1080, {30, 15}}}},
};

static const Model* find_model(const gchar* name) {
    for (guint i = 0; i < G_N_ELEMENTS(models); ++i)
        if (g_str_equal(models[i].name, name)) return &models[i];
    return NULL;
}

static GstCaps* model_caps(const Model* model) {
    GstCaps* caps = gst_caps_new_empty();
    for (guint m = 0; m < G_N_ELEMENTS(model->modes) && model->modes[m].width; ++m) {
        const Mode* mode = &model->modes[m];
        for (guint r = 0; r < G_N_ELEMENTS(mode->rates) && mode->rates[r]; ++r) {
            GstStructure* s = mode->format ? gst_structure_new("video/x-raw", "format",
                                                               G_TYPE_STRING, mode->format, NULL)
                                           : gst_structure_new_empty("image/jpeg");
            gst_structure_set(s, "width", G_TYPE_INT, mode->width, "height", G_TYPE_INT,
                              mode->height, "framerate", GST_TYPE_FRACTION, mode->rates[r], 1,
                              "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, NULL);
            gst_caps_append_structure(caps, s);
        }
    }
    return caps;
}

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

/* Paints one square of the stamp, luma (16 or 235) at column x0 of the top rows. */
static void fill_cell(GstVideoFrame* frame, int x0, guint8 luma) {
    const GstVideoFormat format = GST_VIDEO_FRAME_FORMAT(frame);
    const int rows = MIN(STAMP_CELL, GST_VIDEO_FRAME_HEIGHT(frame));
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(frame); ++plane) {
        guint8* data = GST_VIDEO_FRAME_PLANE_DATA(frame, plane);
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, plane);
        const gboolean chroma = plane > 0;
        const int shift = chroma ? 1 : 0;
        for (int y = 0; y < rows >> shift; ++y) {
            guint8* row = data + y * stride;
            switch (format) {
                case GST_VIDEO_FORMAT_YUY2:
                    for (int x = x0; x < x0 + STAMP_CELL; ++x) {
                        row[x * 2] = luma;
                        row[x * 2 + 1] = 128;
                    }
                    break;
                case GST_VIDEO_FORMAT_RGB: memset(row + x0 * 3, luma, STAMP_CELL * 3); break;
                case GST_VIDEO_FORMAT_BGRx: memset(row + x0 * 4, luma, STAMP_CELL * 4); break;
                case GST_VIDEO_FORMAT_NV12:
                    /* The chroma plane interleaves U and V: as many bytes as luma pixels. */
                    memset(row + x0, chroma ? 128 : luma, STAMP_CELL);
                    break;
                default: /* I420 */
                    memset(row + (x0 >> shift), chroma ? 128 : luma, STAMP_CELL >> shift);
                    break;
            }
        }
    }
}

static void draw_stamp(GstVideoFrame* frame, guint64 number) {
    if (GST_VIDEO_FRAME_WIDTH(frame) < STAMP_BITS * STAMP_CELL) return;
    for (int bit = 0; bit < STAMP_BITS; ++bit) {
        const gboolean on = (gboolean)((number >> (STAMP_BITS - 1 - bit)) & 1);
        fill_cell(frame, bit * STAMP_CELL, on ? 235 : 16);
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

/* Cuts every third JPEG frame to 60 % of its bytes: it lacks its end marker and the lower part
 * of the picture, as a frame that lost USB packets does. */
static GstPadProbeReturn cut_short(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    (void)pad;
    guint* count = data;
    if (++*count % CORRUPT_EVERY) return GST_PAD_PROBE_OK;
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    gst_buffer_resize(buffer, 0, (gssize)(gst_buffer_get_size(buffer) * 6 / 10));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

/* ---- The source a device makes: a bin that turns into raw video or MJPEG ----
 * A webcam's source gives whichever of its modes downstream asks for. The bin learns it when
 * it starts (READY to PAUSED): it asks its peer what it takes, and builds "videotestsrc" alone
 * for raw video or "videotestsrc ! jpegenc" for MJPEG. */

typedef struct {
    GstBin parent;
    GstPad* ghost;
    gchar* pattern;
    gboolean corrupt;
    CameraLine* line;
    gboolean built;
    guint frames_out;
} VelmoraCameraSource;

typedef struct {
    GstBinClass parent_class;
} VelmoraCameraSourceClass;

GType velmora_camera_source_get_type(void);
G_DEFINE_TYPE(VelmoraCameraSource, velmora_camera_source, GST_TYPE_BIN)

static gboolean build_source(VelmoraCameraSource* self) {
    GstCaps* wanted = gst_pad_peer_query_caps(self->ghost, NULL);
    gboolean jpeg = FALSE;
    GstCaps* raw = NULL;
    if (wanted && !gst_caps_is_empty(wanted) && !gst_caps_is_any(wanted)) {
        GstStructure* s = gst_caps_get_structure(wanted, 0);
        if (gst_structure_has_name(s, "image/jpeg")) {
            jpeg = TRUE;
            GstStructure* r = gst_structure_copy(s);
            gst_structure_set_name(r, "video/x-raw");
            gst_structure_set(r, "format", G_TYPE_STRING, "I420", NULL);
            raw = gst_caps_new_full(r, NULL);
        }
    }
    if (wanted) gst_caps_unref(wanted);

    GstElement* source = gst_element_factory_make("videotestsrc", NULL);
    if (!source) return FALSE;
    g_object_set(source, "is-live", TRUE, NULL);
    gst_util_set_object_arg(G_OBJECT(source), "pattern", self->pattern);
    Stamp* stamp = g_new0(Stamp, 1);
    stamp->line = g_atomic_rc_box_acquire(self->line);
    GstPad* pad = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, on_data,
                      stamp, stamp_free);
    gst_object_unref(pad);
    gst_bin_add(GST_BIN(self), source);
    GstElement* last = source;
    if (jpeg) {
        GstElement* filter = gst_element_factory_make("capsfilter", NULL);
        GstElement* encoder = gst_element_factory_make("jpegenc", NULL);
        if (!filter || !encoder) {
            if (filter) gst_object_unref(filter);
            if (encoder) gst_object_unref(encoder);
            gst_caps_unref(raw);
            return FALSE;
        }
        g_object_set(filter, "caps", raw, NULL);
        gst_caps_unref(raw);
        gst_bin_add_many(GST_BIN(self), filter, encoder, NULL);
        gst_element_link_many(source, filter, encoder, NULL);
        last = encoder;
        if (self->corrupt) {
            GstPad* out = gst_element_get_static_pad(encoder, "src");
            gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, cut_short, &self->frames_out, NULL);
            gst_object_unref(out);
        }
    }
    GstPad* target = gst_element_get_static_pad(last, "src");
    const gboolean linked = gst_ghost_pad_set_target(GST_GHOST_PAD(self->ghost), target);
    gst_object_unref(target);
    return linked;
}

static GstStateChangeReturn velmora_camera_source_change_state(GstElement* element,
                                                               GstStateChange transition) {
    VelmoraCameraSource* self = (VelmoraCameraSource*)element;
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && !self->built) {
        self->built = TRUE;
        if (!build_source(self)) return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(velmora_camera_source_parent_class)->change_state(element, transition);
}

static void velmora_camera_source_finalize(GObject* object) {
    VelmoraCameraSource* self = (VelmoraCameraSource*)object;
    g_free(self->pattern);
    if (self->line) g_atomic_rc_box_release(self->line);
    G_OBJECT_CLASS(velmora_camera_source_parent_class)->finalize(object);
}

static void velmora_camera_source_class_init(VelmoraCameraSourceClass* klass) {
    GST_ELEMENT_CLASS(klass)->change_state = velmora_camera_source_change_state;
    G_OBJECT_CLASS(klass)->finalize = velmora_camera_source_finalize;
}

static void velmora_camera_source_init(VelmoraCameraSource* self) {
    self->ghost = gst_ghost_pad_new_no_target("src", GST_PAD_SRC);
    gst_element_add_pad(GST_ELEMENT(self), self->ghost);
}

/* ---- The device ---- */

typedef struct {
    GstDevice parent;
    gchar* pattern;
    gboolean corrupt;
    CameraLine* line;
} VelmoraCameraDevice;

typedef struct {
    GstDeviceClass parent_class;
} VelmoraCameraDeviceClass;

GType velmora_camera_device_get_type(void);
G_DEFINE_TYPE(VelmoraCameraDevice, velmora_camera_device, GST_TYPE_DEVICE)

static GstElement* velmora_camera_device_create_element(GstDevice* device, const gchar* name) {
    VelmoraCameraDevice* self = (VelmoraCameraDevice*)device;
    VelmoraCameraSource* source =
        g_object_new(velmora_camera_source_get_type(), "name", name, NULL);
    source->pattern = g_strdup(self->pattern);
    source->corrupt = self->corrupt;
    source->line = g_atomic_rc_box_acquire(self->line);
    return GST_ELEMENT(source);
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

/* ---- The control file's lines ---- */

/* One camera of the control file. key names the camera while it stays plugged in: the line
 * without the word "stalled", which can come and go on the same camera. */
typedef struct {
    gchar* key;
    gchar* name;
    gchar* pattern;
    const Model* model;
    gboolean stalled;
    gboolean corrupt;
} CameraSpec;

static void spec_free(gpointer data) {
    CameraSpec* spec = data;
    g_free(spec->key);
    g_free(spec->name);
    g_free(spec->pattern);
    g_free(spec);
}

static CameraSpec* parse_line(const gchar* line) {
    CameraSpec* spec = g_new0(CameraSpec, 1);
    spec->model = &models[0];
    gchar** parts = g_strsplit(line, "|", 3);
    spec->name = g_strdup(g_strstrip(parts[0]));
    const gchar* pattern = parts[1] ? g_strstrip(parts[1]) : "";
    spec->pattern = g_strdup(*pattern ? pattern : "smpte");
    GString* key = g_string_new(spec->name);
    g_string_append_printf(key, " | %s |", spec->pattern);
    if (parts[1] && parts[2]) {
        gchar** words = g_strsplit_set(g_strstrip(parts[2]), " \t", -1);
        for (gchar** w = words; *w; ++w) {
            if (!**w) continue;
            if (g_str_equal(*w, "stalled")) {
                spec->stalled = TRUE;
                continue;
            }
            if (g_str_equal(*w, "corrupt"))
                spec->corrupt = TRUE;
            else if (find_model(*w))
                spec->model = find_model(*w);
            else
                g_warning("velmoracamera: unknown word \"%s\" in \"%s\"", *w, line);
            g_string_append_printf(key, " %s", *w);
        }
        g_strfreev(words);
    }
    spec->key = g_string_free(key, FALSE);
    g_strfreev(parts);
    return spec;
}

/* The cameras of the control file (or the default camera), in order. */
static GPtrArray* wanted_cameras(void) {
    GPtrArray* cameras = g_ptr_array_new_with_free_func(spec_free);
    const gchar* path = g_getenv(CONTROL_ENV);
    if (!path || !*path) {
        g_ptr_array_add(cameras, parse_line(DEFAULT_NAME));
        return cameras;
    }
    gchar* text = NULL;
    if (!g_file_get_contents(path, &text, NULL, NULL)) return cameras;
    gchar** split = g_strsplit(text, "\n", -1);
    for (gchar** l = split; *l; ++l) {
        gchar* line = g_strstrip(*l);
        if (!*line || *line == '#') continue;
        g_ptr_array_add(cameras, parse_line(line));
    }
    g_strfreev(split);
    g_free(text);
    return cameras;
}

static GstDevice* make_device(const CameraSpec* spec) {
    GstCaps* caps = model_caps(spec->model);
    /* Not named like GStreamer's v4l2 provider: a program may open device.path for controls. */
    GstStructure* props =
        gst_structure_new("velmoracamera", "device.api", G_TYPE_STRING, "velmora", "device.path",
                          G_TYPE_STRING, spec->name, "is-default", G_TYPE_BOOLEAN, FALSE, NULL);
    VelmoraCameraDevice* device =
        g_object_new(velmora_camera_device_get_type(), "display-name", spec->name, "device-class",
                     "Video/Source", "caps", caps, "properties", props, NULL);
    device->pattern = g_strdup(spec->pattern);
    device->corrupt = spec->corrupt;
    g_atomic_int_set(&device->line->stalled, spec->stalled);
    gst_caps_unref(caps);
    gst_structure_free(props);
    return GST_DEVICE(device);
}

/* ---- The provider ---- */

typedef struct {
    GstDeviceProvider parent;
    GMutex lock;
    GHashTable* cameras; /* a camera's key -> VelmoraCameraDevice (owned) */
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

/* Brings the devices in line with the control file; the caller holds the lock. Devices of
 * lines that went away are removed first, then new lines are added in the file's order. */
static void sync_devices(VelmoraCameraProvider* self, GList** added, GList** removed) {
    GPtrArray* wanted = wanted_cameras();
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, self->cameras);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        const CameraSpec* kept = NULL;
        for (guint i = 0; i < wanted->len && !kept; ++i) {
            const CameraSpec* spec = g_ptr_array_index(wanted, i);
            if (g_str_equal(key, spec->key)) kept = spec;
        }
        VelmoraCameraDevice* device = value;
        if (kept) {
            g_atomic_int_set(&device->line->stalled, kept->stalled);
            continue;
        }
        g_atomic_int_set(&device->line->unplugged, 1);
        *removed = g_list_append(*removed, gst_object_ref(device));
        g_hash_table_iter_remove(&it);
    }
    for (guint i = 0; i < wanted->len; ++i) {
        const CameraSpec* spec = g_ptr_array_index(wanted, i);
        if (g_hash_table_contains(self->cameras, spec->key)) continue;
        GstDevice* device = make_device(spec);
        gst_object_ref_sink(device);
        g_hash_table_insert(self->cameras, g_strdup(spec->key), gst_object_ref(device));
        *added = g_list_append(*added, device);
    }
    g_ptr_array_unref(wanted);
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
    GPtrArray* wanted = wanted_cameras();
    for (guint i = 0; i < wanted->len; ++i)
        devices = g_list_append(devices, make_device(g_ptr_array_index(wanted, i)));
    g_ptr_array_unref(wanted);
    return devices;
}

static gboolean velmora_camera_provider_start(GstDeviceProvider* provider) {
    VelmoraCameraProvider* self = (VelmoraCameraProvider*)provider;
    /* As GStreamer's v4l2 provider does: the cameras found are added here, each announced on
     * the bus as well as listed. */
    GList *added = NULL, *removed = NULL;
    g_mutex_lock(&self->lock);
    g_hash_table_remove_all(self->cameras);
    sync_devices(self, &added, &removed);
    g_mutex_unlock(&self->lock);
    for (GList* l = added; l; l = l->next) gst_device_provider_device_add(provider, l->data);
    g_list_free_full(removed, gst_object_unref);
    g_list_free_full(added, gst_object_unref);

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
