// Validates glTF files with the Khronos validator: node validate-gltf.js VALIDATOR_DIR FILE...
// Prints each file's counts and issues; exits 1 when any file has an error or a warning.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(path.join(process.argv[2], 'node_modules', 'gltf-validator'));

async function validate(file) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 50,
        externalResourceFunction: (uri) =>
            fs.promises.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri))),
    });
    const issues = report.issues;
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
                `${issues.numInfos} infos`);
    for (const m of issues.messages)
        if (m.severity <= 1)
            console.log(`  ${m.severity === 0 ? 'error' : 'warning'} ${m.code} ${m.pointer || ''}: ` +
                        m.message);
    return issues.numErrors === 0 && issues.numWarnings === 0;
}

(async () => {
    let ok = true;
    for (const file of process.argv.slice(3))
        ok = (await validate(file)) && ok;
    process.exit(ok ? 0 : 1);
})().catch((error) => {
    console.error(error);
    process.exit(2);
});
