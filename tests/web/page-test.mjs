// The page in Debian's Chromium: every corpus model opened through the file input, drawn as
// the native converter draws it, converted to every format with the converter's bytes, and a
// broken file showing its message. Screenshots land in SHOTS. Exit 77 skips.
//   node page-test.mjs SITE CONVERT CORPUS SHOTS [MODULES]
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const [site, convertExe, corpus, shots, modules] = process.argv.slice(2);
const skip = (why) => {
    console.log(`SKIP: ${why}`);
    process.exit(77);
};
if (!site || !fs.existsSync(path.join(site, "meshwright.js"))) skip(`no web build in ${site} (scripts/build-web.sh makes it)`);
if (!fs.existsSync("/usr/bin/chromium")) skip("no /usr/bin/chromium (apt-get install chromium)");
if (!corpus || !fs.existsSync(corpus)) skip("no corpus (../shared/corpus)");
let puppeteer;
try {
    puppeteer = createRequire(path.resolve(modules || process.cwd(), "x.js"))("puppeteer-core");
} catch {
    skip("no puppeteer-core (npm install puppeteer-core)");
}

const READERS = ["obj", "dxf", "raw", "tpo", "nff", "geo", "3ds", "stl", "ply", "gltf", "glb", "off", "3mf"];
const VIEW = { width: 320, height: 240, yaw: 35, pitch: 25 };
fs.mkdirSync(shots, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), "mw-page-"));
let passed = 0, failed = 0;
const absent = new Set();
const fail = (what) => {
    failed++;
    console.log(`FAIL: ${what}`);
};
const pass = () => passed++;

function models() {
    const found = [];
    const walk = (dir) => {
        for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
            const p = path.join(dir, e.name);
            if (e.isDirectory()) walk(p);
            else if (READERS.includes(path.extname(e.name).slice(1).toLowerCase())) found.push(p);
        }
    };
    walk(corpus);
    return found.sort();
}

// The files the page is given with a model: everything beside it that is not a model.
function companions(model) {
    const dir = path.dirname(model);
    return fs.readdirSync(dir).map((n) => path.join(dir, n)).filter((p) =>
        p !== model && fs.statSync(p).isFile() && /\.(mtl|bin|png|jpe?g)$/i.test(p));
}

// The native converter on a copy laid out as the page lays it: in/NAME to out/STEM.EXT.
function native(model, args, output) {
    const root = fs.mkdtempSync(path.join(work, "n-"));
    fs.mkdirSync(path.join(root, "in"));
    fs.mkdirSync(path.join(root, "out"));
    for (const p of [model, ...companions(model)]) fs.copyFileSync(p, path.join(root, "in", path.basename(p)));
    try {
        execFileSync(convertExe, [...args, "--", "/in/" + path.basename(model), ...(output ? [output] : [])].map((a) =>
            a.startsWith("/in/") || a.startsWith("/out/") ? root + a : a), { stdio: "pipe" });
    } catch (e) {
        return { ok: false, root, stderr: String(e.stderr) };
    }
    return { ok: true, root };
}

const port = 18000 + (process.pid % 1000);
const server = spawn("python3", ["-m", "http.server", String(port), "-b", "127.0.0.1", "-d", site], { stdio: "ignore" });
const url = `http://127.0.0.1:${port}/index.html`;
const args = ["--headless=new", "--disable-gpu", "--use-gl=swiftshader"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
let browser;
try {
    for (let i = 0; i < 50; i++) {
        try {
            await fetch(url);
            break;
        } catch {
            await new Promise((r) => setTimeout(r, 100));
        }
    }
    browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", args, headless: true });
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 800 });
    const requests = [];
    page.on("request", (r) => requests.push(r.url()));
    const consoleErrors = [];
    page.on("pageerror", (e) => consoleErrors.push(String(e)));
    await page.goto(url);
    await page.waitForSelector("body[data-state=ready]", { timeout: 30000 });
    const afterLoad = requests.length;
    const writers = await page.evaluate(() => window.meshwrightPage.tables.writers);
    const input = await page.$("#files");

    async function openInPage(files) {
        await page.evaluate(() => { document.body.dataset.state = "opening"; });
        await input.uploadFile(...files);
        await page.waitForSelector("body[data-state=drawn], body[data-state=failed]", { timeout: 120000 });
        return page.evaluate(() => document.body.dataset.state);
    }

    // Pixels of the canvas at a fixed view and of the native picture, decoded by the browser.
    async function compareDrawing(model, mode) {
        const out = native(model, ["--as", "png", "--shade", mode, "--size", `${VIEW.width}x${VIEW.height}`,
            "--orbit", `${VIEW.yaw},${VIEW.pitch}`], "/out/p.png");
        if (!out.ok) return { error: out.stderr };
        const png = fs.readFileSync(path.join(out.root, "out", "p.png")).toString("base64");
        return page.evaluate(async (png, v, mode) => {
            const p = window.meshwrightPage;
            Object.assign(p.view, { yaw: v.yaw, pitch: v.pitch, zoom: 0, mode, fixedSize: [v.width, v.height] });
            await p.draw();
            const canvas = document.getElementById("view");
            const mine = canvas.getContext("2d").getImageData(0, 0, v.width, v.height).data;
            const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
            const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }),
                { colorSpaceConversion: "none", premultiplyAlpha: "none" });
            const off = new OffscreenCanvas(v.width, v.height);
            const c2 = off.getContext("2d");
            c2.drawImage(bitmap, 0, 0);
            const theirs = c2.getImageData(0, 0, v.width, v.height).data;
            let differ = 0;
            for (let i = 0; i < mine.length; i += 4)
                if (mine[i] !== theirs[i] || mine[i + 1] !== theirs[i + 1] || mine[i + 2] !== theirs[i + 2]) differ++;
            return { differ, pixels: v.width * v.height };
        }, png, VIEW, mode);
    }

    for (const model of models()) {
        const name = path.relative(corpus, model);
        const shot = name.replace(/[\\/]/g, "_");
        const nativeRead = native(model, ["--info"], "");
        const state = await openInPage([model, ...companions(model)]);
        if (!nativeRead.ok) {
            // A file the converter refuses: the page shows the same refusal.
            const shown = await page.$eval("#error", (e) => e.textContent);
            if (state !== "failed" || !shown) fail(`${name}: the converter refuses it, the page showed "${shown}"`);
            else pass();
            continue;
        }
        if (state !== "drawn") {
            fail(`${name}: not drawn: ${await page.$eval("#error", (e) => e.textContent)}`);
            continue;
        }
        for (const mode of ["wireframe", "smooth"]) {
            const d = await compareDrawing(model, mode);
            if (d.error) fail(`${name}: native ${mode} picture: ${d.error}`);
            else if (d.differ !== 0) fail(`${name}: ${mode}: ${d.differ} of ${d.pixels} pixels differ from --as png`);
            else pass();
        }
        await page.evaluate(() => Object.assign(window.meshwrightPage.view, { fixedSize: null, mode: "smooth" }));
        await page.evaluate(() => window.meshwrightPage.draw());
        await page.screenshot({ path: path.join(shots, shot + ".png") });
        for (const format of writers) {
            const options = format === "pov" ? ["--sky", "1", "--floor", "1"] : [];
            const mine = await page.evaluate(async (format, options) => {
                const a = await window.meshwrightPage.convert(format, options);
                const files = {};
                for (const f of a.files || []) {
                    let s = "";
                    const u = new Uint8Array(f.bytes);
                    for (let i = 0; i < u.length; i += 8192) s += String.fromCharCode(...u.subarray(i, i + 8192));
                    files[f.name] = btoa(s);
                }
                return { ok: a.ok, files, messages: a.messages };
            }, format, options);
            const stem = path.basename(model).replace(/\.[^.]*$/, "");
            const theirs = native(model, ["--as", format, ...options], `/out/${stem}.${format}`);
            if (!theirs.ok) {
                if (mine.ok) fail(`${name} -> ${format}: the converter fails (${theirs.stderr.trim()}), the page wrote`);
                else pass();
                continue;
            }
            if (!mine.ok && /not in the web build/.test(JSON.stringify(mine.messages))) {
                absent.add(format); // refused as the page says it would be
                pass();
                continue;
            }
            if (!mine.ok) {
                fail(`${name} -> ${format}: the page failed: ${JSON.stringify(mine.messages)}`);
                continue;
            }
            const expected = fs.readdirSync(path.join(theirs.root, "out")).sort();
            const got = Object.keys(mine.files).sort();
            if (expected.join() !== got.join()) {
                fail(`${name} -> ${format}: files ${got} against the converter's ${expected}`);
                continue;
            }
            let same = true;
            for (const f of expected) {
                const a = fs.readFileSync(path.join(theirs.root, "out", f));
                const b = Buffer.from(mine.files[f], "base64");
                if (!a.equals(b)) {
                    same = false;
                    fs.writeFileSync(path.join(shots, `${shot}.${f}.page`), b);
                    fail(`${name} -> ${format}: ${f} differs from the converter's (${b.length} against ${a.length} bytes)`);
                }
            }
            if (same) pass();
        }
    }

    // The bar tells how much of the file is read: a grid of 20,000 lines shows rising
    // fractions of the read, up to its end, before the picture.
    const grid = path.join(work, "grid.obj");
    const rows = [];
    for (let i = 0; i < 100; i++) for (let j = 0; j < 100; j++) rows.push(`v ${i} ${j} ${(i * j) % 7}`);
    for (let i = 0; i < 99; i++) for (let j = 0; j < 99; j++) {
        const v = i * 100 + j + 1;
        rows.push(`f ${v} ${v + 1} ${v + 101}`, `f ${v} ${v + 101} ${v + 100}`);
    }
    fs.writeFileSync(grid, rows.join("\n") + "\n");
    await page.evaluate(() => {
        window.barSeen = [];
        new MutationObserver(() => window.barSeen.push(document.getElementById("stage-text").textContent))
            .observe(document.getElementById("stage-text"), { childList: true, characterData: true, subtree: true });
    });
    await openInPage([grid]);
    const bar = await page.evaluate(() => window.barSeen);
    const reading = bar.filter((t) => t.startsWith("reading ")).map((t) => parseInt(t.slice(8), 10));
    const rising = reading.every((p, i) => i === 0 || p >= reading[i - 1]);
    console.log(`bar: ${bar.join(" | ")}`);
    if (new Set(reading).size < 5 || !rising || reading.at(-1) < 65 || !bar.some((t) => t.startsWith("drawing")))
        fail(`progress while reading ${path.basename(grid)}: ${bar.join(" | ")}`);
    else pass();

    // The C API's mw_write hands back the main file's bytes: the converter's, to the byte.
    const written = await page.workers()[0].evaluate(() => {
        const p = call("mw_write", ["i", "s", "s"], [handle, "stl", ""]);
        if (!p) return null;
        const u = core.HEAPU8.subarray(p, p + core._mw_written_size());
        let s = "";
        for (let i = 0; i < u.length; i += 8192) s += String.fromCharCode(...u.subarray(i, i + 8192));
        return btoa(s);
    });
    const gridStl = native(grid, ["--as", "stl"], "/out/grid.stl");
    if (!written || !gridStl.ok || !Buffer.from(written, "base64").equals(fs.readFileSync(path.join(gridStl.root, "out", "grid.stl"))))
        fail(`mw_write: ${written ? Buffer.from(written, "base64").length + " bytes unlike the converter's" : "no bytes"}`);
    else pass();

    // A broken file: the converter's message, with the file and line, on the page.
    const broken = path.join(work, "broken.obj");
    fs.writeFileSync(broken, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
    const nativeBroken = native(broken, ["--as", "stl"], "/out/broken.stl");
    const state = await openInPage([broken]);
    const shown = await page.$eval("#error", (e) => e.textContent);
    await page.screenshot({ path: path.join(shots, "broken.png") });
    const expectedLine = (nativeBroken.stderr || "").trim().split("\n")[0].replace(/^\S+: /, "").replace(nativeBroken.root + "/in/", "");
    if (state !== "failed" || !shown.includes("broken.obj") || !/\b4\b/.test(shown)) fail(`broken file: page showed "${shown}"`);
    else pass();
    console.log(`broken file: page "${shown.trim()}"; converter "${expectedLine}"`);

    const late = requests.slice(afterLoad).filter((u) => !u.startsWith("blob:") && !u.startsWith("data:"));
    if (late.length) fail(`requests after load: ${late.join(" ")}`);
    else pass();
    if (consoleErrors.length) fail(`page errors: ${consoleErrors.join(" | ")}`);

    // The policy: once loaded, neither the page nor its worker can fetch, not even their own files.
    const byPage = await page.evaluate(() => fetch("index.html").then(() => "fetched", () => "refused"));
    const worker = page.workers()[0];
    const byWorker = worker ? await worker.evaluate(() =>
        fetch(self.siteBase + "index.html").then(() => "fetched", () => "refused")) : "no worker";
    if (byPage !== "refused" || byWorker !== "refused") fail(`a fetch after load: the page's ${byPage}, the worker's ${byWorker}`);
    else pass();
} finally {
    if (browser) await browser.close();
    server.kill();
    fs.rmSync(work, { recursive: true, force: true });
}
if (absent.size) console.log(`not in the web build, refused with a message: ${[...absent].join(" ")}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
