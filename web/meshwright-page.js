// The page: files in, the model drawn on the canvas, turned and zoomed, its groups and figures
// beside it, and conversions to every format downloaded. All the work is the core's, in the
// worker; this module only talks to it and to the person.

// The worker starts from a blob: URL, so that it works under the page's own policy (one
// started from its file's URL would have none): it too can fetch nothing. Its scripts come
// from the page's folder.
const siteBase = new URL(".", location.href).href;
const worker = new Worker(URL.createObjectURL(new Blob(
    [`self.siteBase = ${JSON.stringify(siteBase)}; importScripts(self.siteBase + "meshwright-worker.js");`],
    { type: "text/javascript" })));
const waiting = new Map();
let nextId = 1;

const $ = (id) => document.getElementById(id);
const canvas = $("view");
const context = canvas.getContext("2d");

// What the view shows; zoom 0 is the model's own (the converter's picture).
const view = { yaw: 0, pitch: 0, zoom: 0, ownZoom: 0.75, mode: "smooth", fixedSize: null };
let model = null; // {name, info}
let tables = null;
let drawing = false, drawAgain = false;
const drawListeners = [];
let lastDrawMs = 0, fullDrawMs = 0, drawings = 0;
// While the view turns, a model that takes longer than a frame to draw is drawn coarsely (a
// pixel for 2 x 2, as the desktop view does), and in full once the view rests.
const kFrameMs = 16, kSettleMs = 150, kCoarseStep = 2;
let moving = false, settle = 0;
const coarseCanvas = new OffscreenCanvas(1, 1);
const coarseContext = coarseCanvas.getContext("2d");

function noteMoving() {
    moving = true;
    clearTimeout(settle);
    settle = setTimeout(() => {
        moving = false;
        draw();
    }, kSettleMs);
}

function ask(type, fields = {}, transfer = []) {
    const id = nextId++;
    return new Promise((resolve) => {
        waiting.set(id, resolve);
        worker.postMessage({ type, id, ...fields }, transfer);
    });
}

worker.onmessage = (event) => {
    const m = event.data;
    if (m.type === "progress") {
        showProgress(m.stage, m.fraction);
        return;
    }
    const resolve = waiting.get(m.id);
    waiting.delete(m.id);
    if (resolve) resolve(m);
};

// The bar: how much of the whole step is done, and what it is doing.
function showProgress(stage, fraction) {
    const percent = Math.round(Math.min(Math.max(fraction, 0), 1) * 100);
    $("progress").hidden = fraction >= 1;
    $("bar").style.width = percent + "%";
    $("progress").setAttribute("aria-valuenow", String(percent));
    $("stage-text").textContent = stage ? `${stage} ${percent}%` : "";
}

function showError(messages) {
    const lines = [];
    if (messages.usage) lines.push(messages.usage);
    for (const e of messages.errors || []) lines.push(e.message);
    $("error").hidden = lines.length === 0;
    $("error").textContent = lines.join("\n");
    const notices = messages.notices || [];
    $("notices").hidden = notices.length === 0;
    $("notices").textContent = notices.join("\n");
}

// The model file among those given: the first a reader takes, not a companion.
function mainFile(files) {
    const readers = tables ? tables.readers : [];
    const readable = (name) => readers.some((r) => name.toLowerCase().endsWith("." + r) ||
        (r.length === 3 && name.toLowerCase().endsWith(r)));
    return files.find((f) => readable(f.name) && !/\.(mtl|bin|png|jpe?g)$/i.test(f.name)) || files[0];
}

async function open(fileList) {
    const files = [...fileList];
    if (files.length === 0) return;
    const started = performance.now();
    // The page's tenth of the bar: the files' bytes, as they come.
    const total = files.reduce((n, f) => n + f.size, 0) || 1;
    let have = 0;
    showProgress("loading", 0);
    const loaded = await Promise.all(files.map(async (f) => {
        const bytes = await f.arrayBuffer();
        have += f.size;
        showProgress("loading", 0.1 * have / total);
        return { name: f.name, bytes };
    }));
    const main = mainFile(loaded).name;
    const answer = await ask("open", { files: loaded, main }, loaded.map((f) => f.bytes));
    showError(answer.messages);
    if (!answer.ok) {
        model = null;
        showProgress("", 1);
        context.clearRect(0, 0, canvas.width, canvas.height);
        $("drop").hidden = false;
        $("convert-button").disabled = true;
        $("groups").replaceChildren();
        $("info").replaceChildren();
        $("downloads").replaceChildren();
        document.body.dataset.state = "failed";
        return;
    }
    model = { name: main, info: null, readMs: answer.readMs };
    view.yaw = 0;
    view.pitch = 0;
    view.zoom = 0;
    $("drop").hidden = true;
    $("groups").replaceChildren();
    $("info").replaceChildren();
    $("downloads").replaceChildren();
    // The picture first; the figures, which take a large model a while, after it.
    showProgress("drawing", 0.8);
    await draw();
    model.firstDrawnAt = performance.now();
    model.firstDrawMs = model.firstDrawnAt - started;
    showProgress("figures", 0.9);
    const { info } = await ask("info");
    model.info = info;
    view.ownZoom = info.page.zoom;
    $("convert-button").disabled = false;
    showInfo(info);
    showProgress("", 1);
    document.body.dataset.state = "drawn";
}

function showInfo(info) {
    const groups = $("groups");
    groups.replaceChildren();
    for (const g of info.page.groups) {
        const li = document.createElement("li");
        const label = document.createElement("label");
        const box = document.createElement("input");
        box.type = "checkbox";
        box.checked = g.visible;
        box.onchange = async () => {
            await ask("group", { index: g.index, visible: box.checked });
            draw();
        };
        const swatch = document.createElement("span");
        swatch.className = "swatch";
        swatch.style.background = `rgb(${g.rgb.join(",")})`;
        swatch.title = g.color;
        const name = document.createElement("span");
        name.textContent = g.name || "(no name)";
        const count = document.createElement("span");
        count.className = "count";
        count.textContent = g.polygons;
        label.append(box, swatch, name, count);
        li.append(label);
        groups.append(li);
    }
    const dl = $("info");
    dl.replaceChildren();
    const add = (term, value) => {
        const dt = document.createElement("dt");
        dt.textContent = term;
        const dd = document.createElement("dd");
        dd.textContent = value;
        dl.append(dt, dd);
    };
    add("file", model.name);
    const figure = (v) => (typeof v === "number" ? String(Number(v.toPrecision(7))) :
        Array.isArray(v) ? v.map(figure).join(", ") : v === null ? "–" :
        typeof v === "object" ? JSON.stringify(v) : String(v));
    const walk = (prefix, object) => {
        for (const [key, value] of Object.entries(object)) {
            if (key === "page" || key === "groups" || key === "input") continue;
            const term = (prefix ? prefix + " " : "") + key.replace(/_/g, " ");
            if (value && typeof value === "object" && !Array.isArray(value)) walk(term, value);
            else add(term, figure(value));
        }
    };
    walk("", info);
}

// Draws the model at the view; while a drawing is under way only the latest view is drawn next.
async function draw() {
    if (!model) return;
    if (drawing) {
        drawAgain = true;
        return new Promise((resolve) => drawListeners.push(resolve));
    }
    drawing = true;
    const width = view.fixedSize ? view.fixedSize[0] : Math.max(1, Math.round(canvas.clientWidth * devicePixelRatio));
    const height = view.fixedSize ? view.fixedSize[1] : Math.max(1, Math.round(canvas.clientHeight * devicePixelRatio));
    const step = moving && view.mode !== "wireframe" && fullDrawMs > kFrameMs ? kCoarseStep : 1;
    const answer = await ask("draw", { width, height, yaw: view.yaw, pitch: view.pitch,
        zoom: view.zoom, mode: view.mode, step });
    if (answer.pixels) {
        if (canvas.width !== width) canvas.width = width;
        if (canvas.height !== height) canvas.height = height;
        const image = new ImageData(new Uint8ClampedArray(answer.pixels), answer.width, answer.height);
        if (answer.width === width && answer.height === height) {
            context.putImageData(image, 0, 0);
            fullDrawMs = answer.ms;
        } else {
            // Coarse: spread over the canvas, as the desktop view scales its picture.
            coarseCanvas.width = answer.width;
            coarseCanvas.height = answer.height;
            coarseContext.putImageData(image, 0, 0);
            context.imageSmoothingEnabled = true;
            context.drawImage(coarseCanvas, 0, 0, answer.width * step, answer.height * step);
        }
        lastDrawMs = answer.ms;
        drawings++;
    }
    drawing = false;
    if (drawAgain) {
        drawAgain = false;
        await draw();
    }
    drawListeners.splice(0).forEach((resolve) => resolve());
}

// Turning, zooming and fitting: mouse, finger and pinch through pointer events.
const pointers = new Map();
let pinchFrom = 0, zoomFrom = 0;
canvas.addEventListener("pointerdown", (e) => {
    canvas.setPointerCapture(e.pointerId);
    pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (pointers.size === 2) {
        const [a, b] = [...pointers.values()];
        pinchFrom = Math.hypot(a.x - b.x, a.y - b.y);
        zoomFrom = view.zoom || view.ownZoom;
    }
});
canvas.addEventListener("pointermove", (e) => {
    const was = pointers.get(e.pointerId);
    if (!was) return;
    const now = { x: e.clientX, y: e.clientY };
    pointers.set(e.pointerId, now);
    if (pointers.size === 1) {
        view.yaw = (view.yaw + (now.x - was.x) * 0.5) % 360;
        view.pitch = Math.max(-90, Math.min(90, view.pitch + (now.y - was.y) * 0.5));
    } else if (pointers.size === 2 && pinchFrom > 0) {
        const [a, b] = [...pointers.values()];
        view.zoom = zoomFrom * Math.hypot(a.x - b.x, a.y - b.y) / pinchFrom;
    }
    noteMoving();
    draw();
});
const release = (e) => pointers.delete(e.pointerId);
canvas.addEventListener("pointerup", release);
canvas.addEventListener("pointercancel", release);
canvas.addEventListener("wheel", (e) => {
    e.preventDefault();
    view.zoom = (view.zoom || view.ownZoom) * Math.pow(1.0015, -e.deltaY);
    noteMoving();
    draw();
}, { passive: false });
canvas.addEventListener("dblclick", () => {
    view.zoom = 0;
    draw();
});
new ResizeObserver(() => draw()).observe(canvas);
for (const radio of document.querySelectorAll("input[name=mode]")) {
    radio.onchange = () => {
        view.mode = radio.value;
        draw();
    };
}

// Files: the picker, or dropped anywhere on the page.
$("files").onchange = (e) => {
    open([...e.target.files]);
    e.target.value = ""; // the same file picked again opens again
};
const stage = $("stage");
document.addEventListener("dragover", (e) => {
    e.preventDefault();
    stage.classList.add("over");
});
document.addEventListener("dragleave", () => stage.classList.remove("over"));
document.addEventListener("drop", (e) => {
    e.preventDefault();
    stage.classList.remove("over");
    open(e.dataTransfer.files);
});

// The conversion's options: the converter's own rows (their help as the label).
const optionRows = ["--up", "--scale", "--sky", "--floor", "--stl-ascii", "--ply-ascii", "--gltf-embed"];
const forFormats = { "--sky": ["pov"], "--floor": ["pov"], "--stl-ascii": ["stl"], "--ply-ascii": ["ply"],
    "--gltf-embed": ["gltf"] };

function buildOptions() {
    const box = $("options");
    for (const name of optionRows) {
        const row = tables.options.find((r) => r.name === name);
        if (!row) continue;
        const label = document.createElement("label");
        label.dataset.option = name;
        label.title = row.help;
        let input;
        if (!row.argument) {
            input = document.createElement("input");
            input.type = "checkbox";
            label.append(input, " " + row.help);
        } else if (row.choices) {
            input = document.createElement("select");
            const empty = document.createElement("option");
            empty.value = "";
            empty.textContent = "(default)";
            input.append(empty);
            for (const choice of row.choices.split(" ")) {
                const o = document.createElement("option");
                o.value = choice;
                o.textContent = choice;
                input.append(o);
            }
            label.append(name.slice(2) + " ", input);
            const help = document.createElement("div");
            help.className = "note";
            help.textContent = row.help;
            label.append(help);
        } else {
            input = document.createElement("input");
            input.type = "number";
            input.step = "any";
            input.placeholder = "1";
            label.append(name.slice(2) + " ", input);
        }
        input.dataset.option = name;
        input.dataset.flag = row.argument ? "" : "1";
        box.append(label);
    }
    const select = $("format");
    for (const w of tables.writers) {
        const o = document.createElement("option");
        o.value = w;
        o.textContent = w;
        select.append(o);
    }
    select.onchange = showFormatOptions;
    showFormatOptions();
}

function showFormatOptions() {
    const format = $("format").value;
    for (const label of $("options").children) {
        const only = forFormats[label.dataset.option];
        label.hidden = only && !only.includes(format);
    }
}

function chosenOptions() {
    const args = [];
    for (const input of $("options").querySelectorAll("input[data-option], select[data-option]")) {
        if (input.closest("label").hidden) continue;
        if (input.dataset.flag) {
            if (input.checked) args.push(input.dataset.option);
        } else if (input.value !== "") {
            args.push(input.dataset.option, input.value);
        }
    }
    return args;
}

async function convert(format, options) {
    const answer = await ask("convert", { format, options });
    showError(answer.messages);
    const links = $("downloads");
    links.replaceChildren();
    for (const f of answer.files || []) {
        const url = URL.createObjectURL(new Blob([f.bytes]));
        const a = document.createElement("a");
        a.href = url;
        a.download = f.name;
        a.textContent = `${f.name} (${f.bytes.byteLength} bytes)`;
        links.append(a);
    }
    return answer;
}

$("convert-button").onclick = async () => {
    const answer = await convert($("format").value, chosenOptions());
    if (answer.ok) $("downloads").querySelector("a")?.click();
};

// For the tests and the curious: the same steps as the controls, awaited.
window.meshwrightPage = {
    open,
    draw,
    view,
    convert,
    get model() { return model; },
    get tables() { return tables; },
    get lastDrawMs() { return lastDrawMs; },
    get fullDrawMs() { return fullDrawMs; },
    get drawings() { return drawings; },
    get moving() { return moving; },
};

ask("tables").then((answer) => {
    tables = answer.tables;
    $("version").textContent = tables.version;
    buildOptions();
    document.body.dataset.state = "ready";
});
