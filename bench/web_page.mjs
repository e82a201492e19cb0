// The page's figures in Debian's Chromium: a model read and converted to GLB in the page, its
// first drawing after the drop, and the frame rate while it is orbited (new drawings shown
// over 60 requestAnimationFrame frames) by a drag of the mouse, as the page draws while the
// view turns, and by redrawing it in full turn after turn; beside the native converter's time.
//   node bench/web_page.mjs SITE CONVERT MODEL [MODULES]
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const [site, convertExe, model, modules] = process.argv.slice(2);
const puppeteer = createRequire(path.resolve(modules || path.join(site, "..", "web-tools"), "x.js"))("puppeteer-core");

function nativeSeconds() {
    const out = fs.mkdtempSync("/tmp/mw-bench-");
    let best = Infinity;
    for (let i = 0; i < 5; i++) {
        const t = process.hrtime.bigint();
        execFileSync(convertExe, [model, path.join(out, "t.glb")]);
        best = Math.min(best, Number(process.hrtime.bigint() - t) / 1e6);
    }
    fs.rmSync(out, { recursive: true });
    return best;
}

const port = 19000 + (process.pid % 1000);
const server = spawn("python3", ["-m", "http.server", String(port), "-b", "127.0.0.1", "-d", site], { stdio: "ignore" });
const args = ["--headless=new", "--disable-gpu"];
if (process.getuid() === 0) args.push("--no-sandbox");
await new Promise((r) => setTimeout(r, 500));
const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", args, headless: true });
try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 800 });
    await page.goto(`http://127.0.0.1:${port}/index.html`);
    await page.waitForSelector("body[data-state=ready]");
    const input = await page.$("#files");
    const results = [];
    for (let run = 0; run < 3; run++) {
        await page.evaluate(() => { document.body.dataset.state = "opening"; window.dropAt = 0; });
        // From the moment the file is given to the input.
        await page.evaluate(() => {
            document.getElementById("files").addEventListener("change", () => { window.dropAt = performance.now(); }, { once: true, capture: true });
        });
        await input.uploadFile(model);
        await page.waitForSelector("body[data-state=drawn], body[data-state=failed]", { timeout: 120000 });
        if (await page.evaluate(() => document.body.dataset.state) === "failed") throw new Error(await page.$eval("#error", (e) => e.textContent));
        const r = await page.evaluate(async () => {
            const p = window.meshwrightPage;
            const firstDraw = p.model.firstDrawnAt - window.dropAt;
            const readMs = p.model.readMs;
            const t = performance.now();
            const a = await p.convert("glb", []);
            const convertMs = performance.now() - t;
            // Full drawings: the view turns on while each drawing comes back; over 60
            // animation frames, count those that show a new drawing.
            const frames = 60;
            let shown = 0, turning = true, fresh = false;
            const spin = (async () => {
                while (turning) {
                    p.view.yaw += 3;
                    await p.draw();
                    fresh = true;
                }
            })();
            const started = performance.now();
            for (let i = 0; i < frames; i++) {
                await new Promise((resolve) => requestAnimationFrame(resolve));
                if (fresh) shown++;
                fresh = false;
            }
            const elapsed = (performance.now() - started) / 1000;
            turning = false;
            await spin;
            return { firstDraw, readMs, convertMs, ok: a.ok, fullFps: shown / elapsed, drawMs: p.fullDrawMs,
                size: [document.getElementById("view").width, document.getElementById("view").height] };
        });
        // Orbit: the mouse drags across the canvas (the browser's own input events) while the
        // page counts, over 60 animation frames, those that show a new drawing.
        const box = await (await page.$("#view")).boundingBox();
        const y = box.y + box.height / 2;
        let x = box.x + box.width * 0.2;
        await page.mouse.move(x, y);
        await page.mouse.down();
        const counting = page.evaluate(async () => {
            const p = window.meshwrightPage;
            let shown = 0, last = p.drawings;
            await new Promise((resolve) => requestAnimationFrame(resolve));
            last = p.drawings;
            const started = performance.now();
            for (let i = 0; i < 60; i++) {
                await new Promise((resolve) => requestAnimationFrame(resolve));
                if (p.drawings !== last) shown++;
                last = p.drawings;
            }
            return shown / ((performance.now() - started) / 1000);
        });
        let done = false;
        counting.then(() => { done = true; });
        for (let step = 0; !done; step++) {
            x += step % 200 < 100 ? 3 : -3;
            await page.mouse.move(x, y);
            await new Promise((resolve) => setTimeout(resolve, 4));
        }
        r.fps = await counting;
        await page.mouse.up();
        await new Promise((resolve) => setTimeout(resolve, 400)); // the full drawing after the drag
        results.push(r);
    }
    const native = nativeSeconds();
    const best = (k) => Math.min(...results.map((r) => r[k]));
    const gz = (f) => execFileSync("gzip", ["-9c", path.join(site, f)]).length;
    console.log(`model: ${model}`);
    const size = fs.statSync(path.join(site, "meshwright.js")).size;
    console.log(`module with its loader (meshwright.js, the wasm inside) gzipped: ${(gz("meshwright.js") / 1e6).toFixed(2)} MB (${size} bytes unpacked)`);
    console.log(`native read+GLB: ${native.toFixed(0)} ms (best of 5)`);
    const pageMs = best("readMs") + best("convertMs");
    console.log(`page read: ${best("readMs").toFixed(0)} ms; GLB write: ${best("convertMs").toFixed(0)} ms; read+GLB ${pageMs.toFixed(0)} ms = ${(pageMs / native).toFixed(1)}x native`);
    console.log(`first drawing after the drop: ${best("firstDraw").toFixed(0)} ms (canvas ${results[0].size.join("x")})`);
    const best2 = (k) => Math.max(...results.map((r) => r[k]));
    console.log(`orbit (mouse drag): ${best2("fps").toFixed(1)} frames/s; full drawings turn after turn: ${best2("fullFps").toFixed(1)} frames/s (one drawn in ${results.at(-1).drawMs.toFixed(0)} ms)`);
} finally {
    await browser.close();
    server.kill();
}
