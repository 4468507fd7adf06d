import { PageLayout } from "@lumenfold/workspace-ui";

/** An empty page frame, named for the screen it holds the place of. */
export function PageFrame({ screen }: { screen: string }) {
  return (
    <div data-screen={screen}>
      <PageLayout />
    </div>
  );
}
