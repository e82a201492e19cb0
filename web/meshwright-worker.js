// The page's worker: reads, draws and converts through the WebAssembly core, so that a large
// model never freezes the page. One model at a time; messages in, messages out.
"use strict";
importScripts((self.siteBase || "") + "meshwright.js");

let core = null;
let handle = 0;
// How the core's percent of the step under way ("reading", "writing") shows on the page's
// bar: the request it belongs to and the part of the bar each takes.
let reporting = null;
const ready = MeshwrightModule({
    print: () => {},
    printErr: () => {},
    onProgress: (what, percent) => {
        if (!reporting) return;
        reporting.seen.add(what);
        const span = reporting.spans(what);
        if (span) progress(reporting.id, what, span[0] + (span[1] - span[0]) * percent / 100);
        if (span && what === "reading" && percent === 100) progress(reporting.id, "preparing", span[1]);
    },
}).then((m) => {
    core = m;
    return m;
});

function cString(text) {
    const size = core.lengthBytesUTF8(text) + 1;
    const p = core._malloc(size);
    core.stringToUTF8(text, p, size);
    return p;
}

function call(name, types, args) {
    const strings = [];
    const values = args.map((a, i) => {
        if (types[i] === "s") {
            const p = cString(a);
            strings.push(p);
            return p;
        }
        return a;
    });
    try {
        return core["_" + name](...values);
    } finally {
        strings.forEach((p) => core._free(p));
    }
}

function json(pointer) {
    return JSON.parse(core.UTF8ToString(pointer));
}

function progress(id, stage, fraction) {
    postMessage({ type: "progress", id, stage, fraction });
}

const leaf = (name) => name.split("/").pop();

// The page's files in /in, each owned by the file system as it came (no copy); what an
// earlier model left there goes first.
function store(files) {
    const FS = core.FS;
    try {
        FS.mkdir("/in");
    } catch {
        for (const name of FS.readdir("/in")) if (name !== "." && name !== "..") FS.unlink("/in/" + name);
    }
    for (const f of files) FS.writeFile("/in/" + leaf(f.name), new Uint8Array(f.bytes), { canOwn: true });
}

// The bytes of a file the core wrote, taken from the file system: its own buffer where the
// file is exactly that (one write made it), else a copy; the file goes.
function take(path) {
    const node = core.FS.lookupPath(path).node;
    const contents = node.contents;
    let bytes;
    if (contents && contents.buffer && contents.byteOffset === 0 && contents.buffer.byteLength === node.usedBytes)
        bytes = contents.buffer;
    else
        bytes = core.FS.readFile(path).buffer;
    core.FS.unlink(path);
    return bytes;
}

const handlers = {
    tables() {
        return { tables: json(call("mw_tables", [], [])) };
    },

    // files: [{name, bytes}], main: the name of the model among them. The bar: the page's
    // first tenth is its own (the files' bytes); reading takes it to three quarters.
    open({ id, files, main, options }) {
        if (handle) {
            call("mw_free", ["i"], [handle]);
            handle = 0;
        }
        store(files);
        progress(id, "reading", 0.1);
        // After the file's last byte the model is made ready (normals, ranges), then its figures.
        reporting = { id, seen: new Set(), spans: (what) => (what === "reading" ? [0.1, 0.7] : null) };
        const started = performance.now();
        try {
            handle = call("mw_read", ["i", "i", "s", "s"], [0, 0, leaf(main), (options || []).join("\n")]);
        } finally {
            reporting = null;
        }
        const readMs = performance.now() - started;
        const messages = json(call("mw_messages", [], []));
        return { ok: handle !== 0, messages, readMs };
    },

    // The model's figures and groups.
    info() {
        return { info: handle ? json(call("mw_info", ["i"], [handle])) : null };
    },

    // The picture (width x height, or a step-th of it across and down while the view turns).
    draw({ width, height, yaw, pitch, zoom, mode, step }) {
        if (!handle) return { pixels: null };
        const started = performance.now();
        const p = call("mw_draw", ["i", "i", "i", "f", "f", "f", "s", "i"],
            [handle, width, height, yaw, pitch, zoom, mode, step || 1]);
        if (!p) return { pixels: null };
        const coarse = step > 1 && mode !== "wireframe";
        const across = coarse ? Math.ceil(width / step) : width;
        const down = coarse ? Math.ceil(height / step) : height;
        const pixels = core.HEAPU8.slice(p, p + across * down * 4).buffer;
        return { pixels, width: across, height: down, ms: performance.now() - started, transfer: [pixels] };
    },

    group({ index, visible }) {
        return { ok: handle ? call("mw_show_group", ["i", "i", "i"], [handle, index, visible ? 1 : 0]) === 1 : false };
    },

    // A write of the model kept takes the whole bar; one that reads the file again (options
    // that change the model) reads in its first half.
    convert({ id, format, options }) {
        progress(id, "converting", 0);
        reporting = {
            id,
            seen: new Set(),
            spans(what) {
                if (what === "reading") return [0, 0.5];
                return this.seen.has("reading") ? [0.5, 1] : [0, 1];
            },
        };
        const started = performance.now();
        let ok;
        try {
            ok = call("mw_convert", ["i", "s", "s"], [handle, format, (options || []).join("\n")]) === 1;
        } finally {
            reporting = null;
        }
        const ms = performance.now() - started;
        const messages = json(call("mw_messages", [], []));
        const files = ok ? messages.files.map((name) => ({ name, bytes: take("/out/" + name) })) : [];
        progress(id, "converted", 1);
        return { ok, messages, files, ms, transfer: files.map((f) => f.bytes) };
    },
};

onmessage = async (event) => {
    const request = event.data;
    await ready;
    let answer;
    try {
        answer = handlers[request.type](request);
    } catch (error) {
        answer = { ok: false, messages: { ok: false, usage: String(error), errors: [], notices: [] } };
    }
    const transfer = answer.transfer || [];
    delete answer.transfer;
    postMessage({ type: "answer", id: request.id, ...answer }, transfer);
};
