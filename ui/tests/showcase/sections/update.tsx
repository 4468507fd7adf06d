// The self-update banner over the fake core and the service stand-in, for
// the browser tests: "?screen=update&service=<stand-in URL>", with
// "&publish=running" while a gallery publish would run and "&lang=es".
import { ApiClientProvider } from "@lumenfold/api-client";
import { readRuntimeConfig, RuntimeConfigProvider } from "@lumenfold/runtime-config";

import { STANDIN_TOKEN } from "../../standins/fixtures";
import { UpdateBanner } from "../../../apps/photographer/src/features/update/update-banner";
import { I18nRoot } from "../../../apps/photographer/src/i18n-root";

export function UpdateScreen({ service, publishing }: { service: string; publishing: boolean }) {
  const config = readRuntimeConfig({ values: { APP_ENV: "local", API_URL: service }, production: false }, "photographer");
  return (
    <RuntimeConfigProvider config={config}>
      <I18nRoot>
        <ApiClientProvider baseUrl={service} getToken={async () => STANDIN_TOKEN}>
          <main style={{ padding: 24 }}>
            <h1>Update banner</h1>
            <UpdateBanner canInterrupt={!publishing} />
          </main>
        </ApiClientProvider>
      </I18nRoot>
    </RuntimeConfigProvider>
  );
}
