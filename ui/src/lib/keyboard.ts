/** A system with a Cmd key, judged by the platform name the web view reports. */
export function isCmdKeyboard(platform: string): boolean {
  return platform.toUpperCase().includes('MAC');
}

export const cmdKeyboard = typeof navigator !== 'undefined' && isCmdKeyboard(navigator.platform);

/** The modifier's name in tooltips. */
export const modName = cmdKeyboard ? 'Cmd' : 'Ctrl';
