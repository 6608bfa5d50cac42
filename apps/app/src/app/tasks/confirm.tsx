// Asking before an action that cannot be taken back.
export interface ConfirmOptions {
  title: string;
  message: string;
  confirm: string;
  danger?: boolean;
}

// FIXME: draw this with the shared dialog once it lands.
export function useConfirm(): (options: ConfirmOptions) => Promise<boolean> {
  return async (options) => window.confirm(`${options.title}\n\n${options.message}`);
}
