// Build step: the page's first picture, the welcome screen, rendered on the server by the page's own
// components into index.html, so the window draws it before the page's script has loaded; and the
// start-up script (src/boot.ts) that must run before that picture is drawn, as a plain script.
import { build, createServer, type BuildEnvironmentOptions, type Plugin, type Rolldown } from 'vite';

const BOOT_ENTRY = 'src/boot.ts';

/** The few browser globals the page's modules touch while they are created, as at a first start:
 *  empty storage, no file on its way. Nothing the page does there reaches a host. */
function withPageGlobals<T>(run: () => Promise<T>): Promise<T> {
  const items = new Map<string, string>();
  const element = () => ({ dataset: {}, style: {}, addEventListener() {}, removeEventListener() {} });
  const globals: Record<string, unknown> = {
    window: globalThis,
    localStorage: { getItem: (key: string) => items.get(key) ?? null, setItem: (key: string, value: string) => items.set(key, value) },
    location: { hash: '' },
    document: { documentElement: element(), body: element(), title: '', addEventListener() {}, removeEventListener() {} },
    getComputedStyle: () => ({ backgroundColor: '' }),
  };
  const names = Object.keys(globals).filter((name) => !(name in globalThis));
  Object.assign(globalThis, Object.fromEntries(names.map((name) => [name, globals[name]])));
  return run().finally(() => {
    for (const name of names) delete (globalThis as Record<string, unknown>)[name];
  });
}

async function renderApp(configFile: string | undefined): Promise<string> {
  const server = await createServer({
    configFile,
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false, ws: false },
  });
  try {
    return await withPageGlobals(async () => {
      const { render } = await server.ssrLoadModule('svelte/server');
      const { default: App } = await server.ssrLoadModule('/src/App.svelte');
      return render(App).body;
    });
  } finally {
    await server.close();
  }
}

/** The start-up script, told where the page's script is (`PAGE_SCRIPT`). */
async function buildBoot(root: string, target: BuildEnvironmentOptions['target'], pageScript: string): Promise<string> {
  const result = await build({
    root,
    configFile: false,
    logLevel: 'error',
    define: { PAGE_SCRIPT: JSON.stringify(pageScript) },
    build: { write: false, minify: true, target, lib: { entry: BOOT_ENTRY, formats: ['iife'], name: 'veldraBoot' } },
  });
  const [output] = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
  return output.output[0].code;
}

export function prerenderStart(): Plugin {
  let root = '';
  let configFile: string | undefined;
  let target: BuildEnvironmentOptions['target'];
  return {
    name: 'veldra-prerender-start',
    apply: 'build',
    enforce: 'post',
    configResolved(config) {
      root = config.root;
      configFile = config.configFile;
      target = config.build.target;
    },
    async generateBundle(_options, bundle) {
      const page = bundle['index.html'];
      if (page?.type !== 'asset') this.error('index.html is not in the bundle yet');
      const html = String(page.source);
      if (!html.includes('<div id="app"></div>')) this.error('index.html has no empty mount element');
      // The start-up script loads the page's script itself, once the picture is drawn.
      const pageScript = /\n *<script type="module" crossorigin src="([^"]+)"><\/script>/.exec(html);
      if (!pageScript) this.error('index.html has no page script');
      const [markup, boot] = await Promise.all([renderApp(configFile), buildBoot(root, target, pageScript[1])]);
      const bootFile = this.getFileName(this.emitFile({ type: 'asset', name: 'boot.js', source: boot }));
      page.source = html
        .replace(pageScript[0], '')
        // First in the head: it sets the theme before anything is drawn.
        .replace('<meta charset="utf-8" />', `$&\n    <script src="./${bootFile}"></script>`)
        .replace('<div id="app"></div>', `<div id="app">${markup}</div>`);
    },
  };
}
