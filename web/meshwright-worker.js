// The page's worker: reads, draws and converts through the WebAssembly core, so that a large
// model never freezes the page. One model at a time; messages in, messages out.
"use strict";
importScripts("meshwright.js");

let core = null;
let handle = 0;
const ready = MeshwrightModule({
    print: () => {},
    printErr: () => {},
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

function withBytes(bytes, work) {
    const p = core._malloc(Math.max(1, bytes.length));
    core.HEAPU8.set(bytes, p);
    try {
        return work(p);
    } finally {
        core._free(p);
    }
}

function json(pointer) {
    return JSON.parse(core.UTF8ToString(pointer));
}

function progress(id, stage, fraction) {
    postMessage({ type: "progress", id, stage, fraction });
}

const handlers = {
    tables() {
        return { tables: json(call("mw_tables", [], [])) };
    },

    // files: [{name, bytes}], main: the name of the model among them.
    open({ id, files, main, options }) {
        if (handle) {
            call("mw_free", ["i"], [handle]);
            handle = 0;
        }
        files.forEach((f, i) => {
            if (f.name !== main) {
                withBytes(new Uint8Array(f.bytes), (p) =>
                    call("mw_put", ["i", "i", "s"], [p, f.bytes.byteLength, f.name]));
            }
            progress(id, "storing", (i + 1) / (files.length + 1) * 0.2);
        });
        const model = files.find((f) => f.name === main);
        progress(id, "reading", 0.25);
        const started = performance.now();
        handle = withBytes(new Uint8Array(model.bytes), (p) =>
            call("mw_read", ["i", "i", "s", "s"], [p, model.bytes.byteLength, main, (options || []).join("\n")]));
        const readMs = performance.now() - started;
        const messages = json(call("mw_messages", [], []));
        const info = handle ? json(call("mw_info", ["i"], [handle])) : null;
        progress(id, "read", 0.9);
        return { ok: handle !== 0, messages, info, readMs };
    },

    draw({ width, height, yaw, pitch, zoom, mode }) {
        if (!handle) return { pixels: null };
        const started = performance.now();
        const p = call("mw_draw", ["i", "i", "i", "f", "f", "f", "s"], [handle, width, height, yaw, pitch, zoom, mode]);
        if (!p) return { pixels: null };
        const pixels = core.HEAPU8.slice(p, p + width * height * 4).buffer;
        return { pixels, width, height, ms: performance.now() - started, transfer: [pixels] };
    },

    group({ index, visible }) {
        return { ok: handle ? call("mw_show_group", ["i", "i", "i"], [handle, index, visible ? 1 : 0]) === 1 : false };
    },

    convert({ id, format, options }) {
        progress(id, "converting", 0.3);
        const started = performance.now();
        const p = call("mw_write", ["i", "s", "s"], [handle, format, (options || []).join("\n")]);
        const ms = performance.now() - started;
        const messages = json(call("mw_messages", [], []));
        const files = [];
        if (p) {
            for (const name of messages.files) {
                const bytes = core.FS.readFile("/out/" + name);
                files.push({ name, bytes: bytes.buffer });
            }
        }
        progress(id, "converted", 1);
        return { ok: p !== 0, messages, files, ms, transfer: files.map((f) => f.bytes) };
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
